#include "fill_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "output/thumbnail.h"

namespace sg {
namespace {

constexpr uint32_t kWhole = 65536;  // the weights of one pixel, added up
constexpr uint32_t kHalf = kWhole / 2;

// 8-bit sRGB in 16-bit linear light.
const std::array<uint16_t, 256>& LinearOf() {
  static const std::array<uint16_t, 256> table = [] {
    std::array<uint16_t, 256> t{};
    for (int i = 0; i < 256; ++i)
      t[std::size_t(i)] = uint16_t(std::lround(SrgbToLinear(uint8_t(i)) * 65535));
    return t;
  }();
  return table;
}

// 16-bit linear light in 8-bit sRGB.
const std::vector<uint8_t>& SrgbOf() {
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(65536);
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = LinearToSrgb(double(i) / 65535);
    return t;
  }();
  return table;
}

// Linear light (16-bit components of any type) as a pixel of the format.
template <class Component>
uint32_t Pack(const Component* c, const FillScaler::PixelFormat& format) {
  const std::vector<uint8_t>& srgb = SrgbOf();
  return uint32_t(srgb[c[0]]) << format.red_shift | uint32_t(srgb[c[1]]) << format.green_shift |
         uint32_t(srgb[c[2]]) << format.blue_shift | format.alpha;
}

// A frame row's dots, eight at a time (FNV-1a's multiplier).
uint64_t HashOf(const uint8_t* dots, std::size_t count) {
  uint64_t hash = 0xCBF29CE484222325u;
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t eight;
    std::memcpy(&eight, dots + i, 8);
    hash = (hash ^ eight) * 0x100000001B3u;
  }
  for (; i < count; ++i) hash = (hash ^ dots[i]) * 0x100000001B3u;
  return hash ^ (hash >> 29);
}

}  // namespace

int FillScaler::WholeScale(const Frame& frame, int width, int height) {
  const int across = (width + frame.width - 1) / frame.width;
  const int down = (height + Frame::kHeight - 1) / Frame::kHeight;
  return std::max({1, across, down});
}

// The frame's dots repeated k times and that averaged down by area is, dot
// for dot, the mean of the frame's own dots under each pixel's area, for any
// whole k: so the taps are taken on the frame itself.
FillScaler::Taps FillScaler::TapsFor(int dots, int pixels) {
  Taps t;
  for (const std::vector<AreaTap>& under : AreaTaps(dots, pixels)) {
    t.first.push_back(uint32_t(t.taps.size()));
    // Lengths add up to dots; the weights to kWhole exactly, so that a pixel
    // over one colour is that colour.
    uint32_t given = 0;
    for (std::size_t i = 0; i < under.size(); ++i) {
      uint32_t weight =
          i + 1 == under.size()
              ? kWhole - given
              : uint32_t((under[i].length * kWhole + uint32_t(dots) / 2) / uint32_t(dots));
      given += weight;
      t.taps.push_back({under[i].source, weight});
    }
  }
  t.first.push_back(uint32_t(t.taps.size()));
  return t;
}

void FillScaler::DrawAcross(const uint8_t* dots, int slot,
                            const std::array<uint32_t, 256>& packed) {
  uint16_t* row = rows_.data() + std::size_t(slot) * std::size_t(width_) * 3;
  uint32_t* pixel = packed_rows_.data() + std::size_t(slot) * std::size_t(width_);
  for (int x = 0; x < width_; ++x, row += 3, ++pixel) {
    const Tap* tap = &across_.taps[across_.first[std::size_t(x)]];
    const Tap* end = &across_.taps[0] + across_.first[std::size_t(x) + 1];
    // Over one colour: that colour, as it is.
    const uint8_t first = dots[tap->source];
    bool one = true;
    for (const Tap* t = tap + 1; t < end && one; ++t) one = dots[t->source] == first;
    if (one) {
      row[0] = linear_[first][0], row[1] = linear_[first][1], row[2] = linear_[first][2];
      *pixel = packed[first];
      continue;
    }
    uint32_t sum[3] = {kHalf, kHalf, kHalf};
    for (; tap < end; ++tap)
      for (std::size_t k = 0; k < 3; ++k) sum[k] += tap->weight * linear_[dots[tap->source]][k];
    for (std::size_t k = 0; k < 3; ++k) row[k] = uint16_t(sum[k] >> 16);
    *pixel = Pack(row, format_);
  }
}

void FillScaler::Draw(const Frame& frame, int width, int height, PixelFormat format, uint8_t* out,
                      std::size_t pitch) {
  if (width <= 0 || height <= 0) return;
  const std::array<uint16_t, 256>& linear = LinearOf();
  std::array<std::array<uint16_t, 3>, 256> colours;
  for (std::size_t i = 0; i < 256; ++i)
    for (std::size_t k = 0; k < 3; ++k) colours[i][k] = linear[DacEightBits(frame.dac[i * 3 + k])];
  // Kept rows hold on while size, colours and pixel format do. Other colours
  // (each step of a fade) only empty the slots: a slot is written whole
  // before it is read, so the buffers are made anew only for another size.
  const bool resized = width != width_ || height != height_ || frame.width != frame_width_;
  if (resized || format != format_ || colours != linear_) {
    if (width != width_ || frame.width != frame_width_) across_ = TapsFor(frame.width, width);
    if (height != height_) down_ = TapsFor(Frame::kHeight, height);
    width_ = width;
    height_ = height;
    frame_width_ = frame.width;
    format_ = format;
    linear_ = colours;
    slot_used_.assign(kSlots, -1);
    slot_by_hash_.clear();
    if (resized) {
      slot_dots_.assign(std::size_t(kSlots) * std::size_t(frame.width), 0);
      rows_.assign(std::size_t(kSlots) * std::size_t(width) * 3, 0);
      packed_rows_.assign(std::size_t(kSlots) * std::size_t(width), 0);
      sums_.assign(std::size_t(width) * 3, 0);
    }
  }
  std::array<uint32_t, 256> packed;
  for (std::size_t i = 0; i < 256; ++i) packed[i] = Pack(linear_[i].data(), format_);

  // Each frame row across, in linear light and as pixels, or as kept.
  ++draws_;
  const std::size_t row_bytes = std::size_t(frame.width);
  for (int y = 0; y < Frame::kHeight; ++y) {
    const uint8_t* dots = frame.pixels.data() + std::size_t(y) * row_bytes;
    const uint64_t hash = HashOf(dots, row_bytes);
    int slot = -1;
    for (auto [at, end] = slot_by_hash_.equal_range(hash); at != end && slot < 0; ++at)
      if (std::equal(dots, dots + row_bytes,
                     slot_dots_.data() + std::size_t(at->second) * row_bytes))
        slot = at->second;
    if (slot < 0) {
      // One that neither this frame nor the one before has used: there are
      // always some, with twice a frame's rows.
      while (slot_used_[std::size_t(next_slot_)] >= draws_ - 1)
        next_slot_ = (next_slot_ + 1) % kSlots;
      slot = next_slot_;
      uint8_t* kept = slot_dots_.data() + std::size_t(slot) * row_bytes;
      if (slot_used_[std::size_t(slot)] >= 0) {
        for (auto [at, end] = slot_by_hash_.equal_range(HashOf(kept, row_bytes)); at != end; ++at)
          if (at->second == slot) {
            slot_by_hash_.erase(at);
            break;
          }
      }
      std::copy_n(dots, row_bytes, kept);
      slot_by_hash_.emplace(hash, slot);
      DrawAcross(dots, slot, packed);
    }
    slot_used_[std::size_t(slot)] = draws_;
    slot_of_[std::size_t(y)] = slot;
  }

  // Then the rows under each pixel row, down: one row as it is, more mixed.
  const std::size_t values = std::size_t(width) * 3;
  for (int y = 0; y < height; ++y) {
    const Tap* tap = &down_.taps[down_.first[std::size_t(y)]];
    const Tap* end = &down_.taps[0] + down_.first[std::size_t(y) + 1];
    auto* pixel = reinterpret_cast<uint32_t*>(out + std::size_t(y) * pitch);
    if (end - tap == 1) {
      std::copy_n(packed_rows_.data() +
                      std::size_t(slot_of_[std::size_t(tap->source)]) * std::size_t(width),
                  width, pixel);
      continue;
    }
    if (end - tap == 2) {
      // Between two rows, where most pixels are one colour in both.
      const std::size_t a = std::size_t(slot_of_[std::size_t(tap[0].source)]),
                        b = std::size_t(slot_of_[std::size_t(tap[1].source)]);
      const uint32_t* above = packed_rows_.data() + a * std::size_t(width);
      const uint32_t* below = packed_rows_.data() + b * std::size_t(width);
      const uint16_t* upper = rows_.data() + a * values;
      const uint16_t* lower = rows_.data() + b * values;
      const uint32_t wa = tap[0].weight, wb = tap[1].weight;
      for (int x = 0; x < width; ++x) {
        if (above[x] == below[x]) {
          pixel[x] = above[x];
          continue;
        }
        const std::size_t at = std::size_t(x) * 3;
        uint32_t c[3];
        for (std::size_t k = 0; k < 3; ++k)
          c[k] = (kHalf + wa * upper[at + k] + wb * lower[at + k]) >> 16;
        pixel[x] = Pack(c, format_);
      }
      continue;
    }
    std::fill(sums_.begin(), sums_.end(), kHalf);
    for (; tap < end; ++tap) {
      const uint16_t* row = rows_.data() + std::size_t(slot_of_[std::size_t(tap->source)]) * values;
      const uint32_t weight = tap->weight;
      for (std::size_t i = 0; i < values; ++i) sums_[i] += weight * row[i];
    }
    for (uint32_t& sum : sums_) sum >>= 16;
    for (int x = 0; x < width; ++x) pixel[x] = Pack(&sums_[std::size_t(x) * 3], format_);
  }
}

}  // namespace sg
