#include "frame_scaler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace sg {
namespace {

// One source row at a whole scale; the scale known to the compiler makes
// each pixel a few stores of its value.
template <int kScale>
void Widen(const uint8_t* src, int count, const std::array<uint32_t, 256>& colour, uint32_t* row) {
  for (int x = 0; x < count; ++x) {
    uint32_t c = colour[src[x]];
    if constexpr (kScale % 2 == 0) {
      uint64_t pair = uint64_t(c) << 32 | c;
      for (int k = 0; k < kScale; k += 2) std::memcpy(row + x * kScale + k, &pair, 8);
    } else {
      for (int k = 0; k < kScale; ++k) row[x * kScale + k] = c;
    }
  }
}

void WidenAny(const uint8_t* src, int count, const std::array<uint32_t, 256>& colour, int scale,
              uint32_t* row) {
  switch (scale) {
    case 1:
      return Widen<1>(src, count, colour, row);
    case 2:
      return Widen<2>(src, count, colour, row);
    case 3:
      return Widen<3>(src, count, colour, row);
    case 4:
      return Widen<4>(src, count, colour, row);
  }
  for (int x = 0; x < count; ++x) std::fill_n(row + x * scale, scale, colour[src[x]]);
}

}  // namespace

FrameScaler::Rows FrameScaler::Draw(const Frame& frame, const std::array<uint32_t, 256>& colour,
                                    int scale, int picture_height, int width, int height,
                                    uint8_t* out, std::size_t pitch, bool all) {
  scale = std::max(scale, 1);
  const int frame_width = frame.width;  // 720, or 640 with 8-dot characters
  width = std::min(width, frame_width * scale);
  height = std::min(height, picture_height);
  Rows written{0, -1};
  if (width <= 0 || height <= 0) return written;
  const Place place{scale, picture_height, width, height, out, pitch};
  all = all || place != drawn_place_ || colour != drawn_colour_ ||
        drawn_.size() != frame.pixels.size();
  // Each source row is widened once into a row of its own, which stays in
  // the cache, and copied from there to every output row it covers; where
  // it covers one whole output row, straight into that row.
  const bool straight = picture_height == Frame::kHeight && width == frame_width * scale;
  row_.resize(std::size_t(frame_width) * std::size_t(scale));
  const std::size_t bytes = std::size_t(width) * 4;
  int last_source = -1;
  bool same = false;
  for (int y = 0; y < height; ++y) {
    int source = int(int64_t(y) * Frame::kHeight / picture_height);
    if (source != last_source) {
      const std::size_t at = std::size_t(source) * std::size_t(frame_width);
      const uint8_t* src = frame.pixels.data() + at;
      last_source = source;
      same = !all && std::memcmp(src, drawn_.data() + at, std::size_t(frame_width)) == 0;
      if (!same && !straight) WidenAny(src, frame_width, colour, scale, row_.data());
    }
    if (same) continue;
    if (written.last < 0) written.first = y;
    written.last = y;
    uint8_t* to = out + std::size_t(y) * pitch;
    if (straight)
      WidenAny(frame.pixels.data() + std::size_t(source) * std::size_t(frame_width), frame_width,
               colour, scale, reinterpret_cast<uint32_t*>(to));
    else
      std::memcpy(to, row_.data(), bytes);
  }
  drawn_ = frame.pixels;
  drawn_colour_ = colour;
  drawn_place_ = place;
  return written;
}

}  // namespace sg
