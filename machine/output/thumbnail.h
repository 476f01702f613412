// Small pictures of a text picture's first screen, for a gallery: scaled down
// by the mean of each pixel's area in linear light, so that a dithered or
// half-block picture keeps its brightness. No file format here: the caller
// writes the pixels (sg-render as PNG, the page on a canvas).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pc/vga/frame.h"
#include "pc/vga/vga_settings.h"

namespace sg {

// 8-bit sRGB pixels, red, green and blue a pixel, row after row.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width x height x 3
};

// An 8-bit sRGB component in linear light (0 to 1), and back, rounded.
double SrgbToLinear(uint8_t srgb);
uint8_t LinearToSrgb(double linear);

// The source pixels under each of m pixels that stand for n of them, with
// the length of each under it: in units where a source pixel is m long and
// the pixel n, so that each pixel's lengths add up to n. A pixel smaller
// than a source pixel (m > n) lies under one or two of them.
struct AreaTap {
  int source;
  int64_t length;
};
std::vector<std::vector<AreaTap>> AreaTaps(int n, int m);

// image scaled to width x height (width at most the image's, height at most
// twice its, for the 4:3 of a monitor; each at least 1): every pixel the
// mean of the image's pixels under its area, each weighted by how much of it
// lies there, taken in linear light and given back in sRGB. Empty when the
// sizes are out of range.
RgbImage ScaleDown(const IndexedImage& image, int width, int height);

// The text rows the viewer shows first.
inline constexpr int kScreenRows = 25;

// The first screen of text rows of 160 bytes (its 25 rows, or as many as
// there are), as the picture draws them with settings, scaled to width dots
// and to the height that keeps its aspect: square dots, or the 4:3 of the
// monitor where settings.aspect_4_3. Empty, with why, when width is not
// from 1 to the picture's own width, or there are no rows.
RgbImage Thumbnail(std::span<const uint8_t> rows, int width, const VgaSettings& settings,
                   std::string* why = nullptr);

}  // namespace sg
