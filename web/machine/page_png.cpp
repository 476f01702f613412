// The page's PNG of a file: rendered as sg-render renders it (RenderOneFile,
// set up for the file as sg-render --as-made sets it up when asked), drawn by
// the same packing drawer in the same settings, with the same 16-colour
// palette. The page asks for the image data a band at a time, filtered rows
// as PNG keeps them, and compresses them itself with the browser's deflate.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "document/document.h"
#include "pc/vga/frame.h"
#include "render_file.h"

namespace {

constexpr int kRowHeight = 16;

struct PngSource {
  sg::RenderedFile rendered;
  std::array<uint8_t, 48> palette{};  // 8-bit red, green, blue of the 16 entries
  std::vector<uint8_t> data;
};

PngSource g_png;

}  // namespace

extern "C" {

// Renders directory/name (a host name) with the default attribute given as the
// viewer's second argument ("" for 7), as made when as_made is not 0, as file `index` of `count` in
// the status row; returns the picture's height in pixels (its width through sg_web_png_width), or
// -1 when the program ended otherwise or could not open or read the file.
EMSCRIPTEN_KEEPALIVE int sg_web_png_render(const char* directory, const char* name,
                                           const char* attribute, int index, int count,
                                           int as_made) {
  g_png = {};
  g_png.rendered = sg::RenderOneFile({.directory = directory, .name = name},
                                     {.attribute = sg::ViewerAttribute(attribute),
                                      .index = int16_t(index),
                                      .count = uint8_t(count),
                                      .as_made = as_made != 0});
  if (!g_png.rendered.ok()) {
    g_png = {};
    return -1;
  }
  g_png.palette = sg::TextColoursRgb();
  return int(g_png.rendered.rows.size() / kRowBytes) * kRowHeight;
}

// The picture's width in pixels: 640 for a file shown as made in 8 dots.
EMSCRIPTEN_KEEPALIVE int sg_web_png_width() {
  return sg::TextRowsWidth(g_png.rendered.settings);
}

// The 16 palette entries, red, green and blue each.
EMSCRIPTEN_KEEPALIVE const uint8_t* sg_web_png_palette() {
  return g_png.palette.data();
}

// The image data of text rows first to first + count - 1 (as many as there
// are): each pixel row a filter byte (none) and 4 bits a pixel, high nibble
// first; its length in bytes through sg_web_png_data_size.
EMSCRIPTEN_KEEPALIVE const uint8_t* sg_web_png_data(int first, int count) {
  const std::vector<uint8_t>& all = g_png.rendered.rows;
  const size_t text_rows = all.size() / kRowBytes;
  const size_t from = std::min(size_t(std::max(first, 0)), text_rows);
  const size_t rows = std::min(size_t(std::max(count, 0)), text_rows - from);
  const size_t stride = size_t(sg::TextRowsWidth(g_png.rendered.settings)) / 2 + 1;
  g_png.data.assign(rows * kRowHeight * stride, 0);  // filter bytes of 0
  if (rows > 0)
    sg::DrawTextRowsPacked(std::span(all).subspan(from * kRowBytes, rows * kRowBytes),
                           g_png.data.data() + 1, stride, g_png.rendered.settings);
  return g_png.data.data();
}

EMSCRIPTEN_KEEPALIVE int sg_web_png_data_size() {
  return int(g_png.data.size());
}

// The rendered rows given back.
EMSCRIPTEN_KEEPALIVE void sg_web_png_end() {
  g_png = {};
}

}  // extern "C"
