#include "output/thumbnail.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace sg {

double SrgbToLinear(uint8_t srgb) {
  double c = srgb / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

uint8_t LinearToSrgb(double linear) {
  double c = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  return uint8_t(std::clamp(std::lround(c * 255), 0L, 255L));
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
  std::array<std::array<double, 3>, 256> linear{};
  for (std::size_t i = 0; i < 256; ++i)
    for (std::size_t k = 0; k < 3; ++k)
      linear[i][k] = SrgbToLinear(DacEightBits(image.palette[i * 3 + k]));

  // Each source row's pixels across, then the rows under each pixel down.
  const std::vector<std::vector<AreaTap>> columns = AreaTaps(source_width, width);
  const std::vector<std::vector<AreaTap>> lines = AreaTaps(source_height, height);
  const std::size_t row_values = std::size_t(width) * 3;
  std::vector<double> across(row_values * std::size_t(source_height));
  for (int y = 0; y < source_height; ++y) {
    const uint8_t* pixels = &image.pixels[std::size_t(y) * std::size_t(source_width)];
    double* out = &across[std::size_t(y) * row_values];
    for (int x = 0; x < width; ++x, out += 3)
      for (const AreaTap& tap : columns[std::size_t(x)]) {
        const std::array<double, 3>& c = linear[pixels[tap.source]];
        for (std::size_t k = 0; k < 3; ++k) out[k] += double(tap.length) * c[k];
      }
  }
  RgbImage out{width, height, std::vector<uint8_t>(row_values * std::size_t(height))};
  const double area = double(source_width) * double(source_height);
  std::vector<double> sum(row_values);
  for (int y = 0; y < height; ++y) {
    std::fill(sum.begin(), sum.end(), 0.0);
    for (const AreaTap& tap : lines[std::size_t(y)]) {
      const double* row = &across[std::size_t(tap.source) * row_values];
      for (std::size_t i = 0; i < row_values; ++i) sum[i] += double(tap.length) * row[i];
    }
    uint8_t* pixels = &out.pixels[std::size_t(y) * row_values];
    for (std::size_t i = 0; i < row_values; ++i) pixels[i] = LinearToSrgb(sum[i] / area);
  }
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
