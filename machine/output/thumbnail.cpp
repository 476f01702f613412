#include "output/thumbnail.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace sg {
namespace {

// sRGB's transfer: a component from 0 to 1 as light.
double Decode(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The 8-bit sRGB value nearest to a linear one: the last whose lower
// midpoint (the linear value halfway to the one below) it reaches. From a
// table of the midpoints and a table of where to start looking, in place of
// a power for every value: at most a step or two from the start.
class SrgbTable {
 public:
  SrgbTable() {
    midpoints_[0] = -1;
    for (int v = 1; v < 256; ++v) midpoints_[std::size_t(v)] = Decode((v - 0.5) / 255);
    midpoints_[256] = 2;
    uint8_t v = 0;
    for (std::size_t i = 0; i <= kSteps; ++i) {
      while (v < 255 && double(i) / kSteps >= midpoints_[std::size_t(v) + 1]) ++v;
      start_[i] = v;
    }
  }
  uint8_t operator()(double linear) const {
    linear = std::clamp(linear, 0.0, 1.0);
    std::size_t v = start_[std::size_t(linear * kSteps)];
    while (linear >= midpoints_[v + 1]) ++v;
    return uint8_t(v);
  }

 private:
  static constexpr std::size_t kSteps = 4096;
  std::array<double, 257> midpoints_{};
  std::array<uint8_t, kSteps + 1> start_{};
};

}  // namespace

double SrgbToLinear(uint8_t srgb) {
  static const std::array<double, 256> kLinear = [] {
    std::array<double, 256> linear{};
    for (std::size_t i = 0; i < 256; ++i) linear[i] = Decode(double(i) / 255);
    return linear;
  }();
  return kLinear[srgb];
}

uint8_t LinearToSrgb(double linear) {
  static const SrgbTable kTable;
  return kTable(linear);
}

std::vector<std::vector<AreaTap>> AreaTaps(int n, int m) {
  std::vector<std::vector<AreaTap>> taps{std::size_t(m)};
  for (int j = 0; j < m; ++j) {
    const int64_t start = int64_t(j) * n, end = start + n;
    for (int64_t i = start / m; i * m < end; ++i) {
      const int64_t length = std::min(end, (i + 1) * m) - std::max(start, i * m);
      if (length > 0) taps[std::size_t(j)].push_back({int(i), length});
    }
  }
  return taps;
}

RgbImage ScaleDown(const IndexedImage& image, int width, int height) {
  const int source_width = image.width, source_height = image.height;
  if (width < 1 || height < 1 || width > source_width || height > 2 * source_height ||
      image.pixels.size() != std::size_t(source_width) * std::size_t(source_height))
    return {};
  // Four lanes a pixel (the fourth unused), so that a pixel's sum is one
  // vector operation.
  struct alignas(16) Light {
    float lane[4] = {};
  };
  std::array<Light, 256> linear{};
  for (std::size_t i = 0; i < 256; ++i)
    for (std::size_t k = 0; k < 3; ++k)
      linear[i].lane[k] = float(SrgbToLinear(DacEightBits(image.palette[i * 3 + k])));

  // Across, the source pixels under each pixel of the result, one after
  // another in one table.
  std::vector<int> sources;
  std::vector<float> lengths;
  std::vector<std::size_t> first_tap{0};
  for (const std::vector<AreaTap>& taps : AreaTaps(source_width, width)) {
    for (const AreaTap& tap : taps) {
      sources.push_back(tap.source);
      lengths.push_back(float(tap.length));
    }
    first_tap.push_back(sources.size());
  }
  // Down, each source row is added at once into the few rows of the result
  // it lies under (one or two; more where the result is taller): rows are
  // read once and little is held.
  std::vector<std::vector<AreaTap>> under(std::size_t(source_height), std::vector<AreaTap>{});
  const std::vector<std::vector<AreaTap>> lines = AreaTaps(source_height, height);
  for (int y = 0; y < height; ++y)
    for (const AreaTap& tap : lines[std::size_t(y)])
      under[std::size_t(tap.source)].push_back({y, tap.length});
  const std::size_t row_values = std::size_t(width) * 3;
  std::vector<Light> across(static_cast<std::size_t>(width));
  std::vector<double> sums(row_values * std::size_t(height));
  for (int y = 0; y < source_height; ++y) {
    const uint8_t* pixels = &image.pixels[std::size_t(y) * std::size_t(source_width)];
    for (std::size_t x = 0; x < std::size_t(width); ++x) {
      Light sum;
      for (std::size_t t = first_tap[x]; t < first_tap[x + 1]; ++t) {
        const Light& c = linear[pixels[sources[t]]];
        for (int k = 0; k < 4; ++k) sum.lane[k] += lengths[t] * c.lane[k];
      }
      across[x] = sum;
    }
    for (const AreaTap& tap : under[std::size_t(y)]) {
      double* into = &sums[std::size_t(tap.source) * row_values];
      const double length = double(tap.length);
      for (std::size_t x = 0; x < std::size_t(width); ++x)
        for (std::size_t k = 0; k < 3; ++k) into[x * 3 + k] += length * across[x].lane[k];
    }
  }
  RgbImage out{width, height, std::vector<uint8_t>(sums.size())};
  const double area = double(source_width) * double(source_height);
  for (std::size_t i = 0; i < sums.size(); ++i) out.pixels[i] = LinearToSrgb(sums[i] / area);
  return out;
}

RgbImage Thumbnail(std::span<const uint8_t> rows, int width, const VgaSettings& settings,
                   std::string* why) {
  constexpr std::size_t kRowBytes = 160;
  const int source_width = TextRowsWidth(settings);
  const std::size_t text_rows = std::min<std::size_t>(rows.size() / kRowBytes, kScreenRows);
  auto refuse = [&](std::string reason) {
    if (why) *why = std::move(reason);
    return RgbImage{};
  };
  if (text_rows == 0) return refuse("the picture has no rows");
  if (width < 1) return refuse("a thumbnail is at least 1 dot wide");
  if (width > source_width)
    return refuse(std::to_string(width) + " dots is wider than the picture (" +
                  std::to_string(source_width) + " dots)");
  IndexedImage screen = RenderTextRows(rows.first(text_rows * kRowBytes), settings);
  // A monitor shows the whole screen at 4:3, however many dots its lines have.
  const double screen_height = settings.aspect_4_3 ? source_width * 3.0 / 4 : 400.0;
  const double height = width * (screen_height / source_width) * double(screen.height) / 400.0;
  const int rounded = std::max(1, int(std::lround(height)));
  return ScaleDown(screen, width, rounded);
}

}  // namespace sg
