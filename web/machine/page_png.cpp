// The page's PNG of a file: rendered into the Document as sg-render renders
// it (the program's RenderFile and AppendStatusBar on a headless machine,
// set up for the file as sg-render --as-made sets it up when asked), drawn by
// the same text-row drawer in the same settings, with the same 16-colour
// palette. The page asks for the image data a band at a time, filtered rows
// as PNG keeps them, and compresses them itself with the browser's deflate.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ansi/ansi.h"
#include "ansi/status_bar.h"
#include "art/as_made.h"
#include "art/file_wishes.h"
#include "document/document.h"
#include "dos/dos_names.h"
#include "driver/driver.h"
#include "ems/ems.h"
#include "machine.h"
#include "pc/vga/frame.h"
#include "pc/vga/vga.h"
#include "runtime/dos.h"

namespace {

constexpr int kRowHeight = 16;

struct PngSource {
  std::vector<uint8_t> rows;          // 160 bytes a text row, rows 0 to MaxLine - 1
  std::array<uint8_t, 256> entry{};   // DAC index to palette entry
  std::array<uint8_t, 48> palette{};  // 8-bit red, green, blue of the 16 entries
  sg::VgaSettings settings;           // the drawer's: the file's when shown as made
  std::vector<uint8_t> pixels, data;
};

PngSource g_png;

}  // namespace

extern "C" {

// Renders directory/name (a host name) with the default attribute given as the
// viewer's second argument ("" for 7), as made when as_made is not 0, as file `index` of `count` in
// the status row; returns the picture's height in pixels (its width through sg_web_png_width), or
// -1 when the program ended otherwise or could not open the file.
EMSCRIPTEN_KEEPALIVE int sg_web_png_render(const char* directory, const char* name,
                                           const char* attribute, int index, int count,
                                           int as_made) {
  g_png.rows.clear();
  sg::AsMade wishes(as_made != 0);  // outlives the machine it watches
  sg::Machine machine({.ems_pages = 2048, .directory = directory});
  wishes.Attach(machine);
  // The name as the viewer's directory search reports it: the host name where
  // it fits 8.3, else the alias DOS knows it by.
  std::optional<sg::DosEntry> entry =
      sg::dos_names::Lookup(machine.dos().listings(), directory, name);
  const std::string file = entry ? entry->dos_name : name, attr = attribute;
  int code = machine.Run([&] {
    StartUpForRendering(file.c_str(), attr.empty() ? 7 : ConvertAttribute(attr.c_str()),
                        int16_t(index), uint8_t(count));
    RenderFile();
    AppendStatusBar();
    g_png.rows.resize(size_t(MaxLine) * kRowBytes);
    CopyRenderedRows(g_png.rows.data());
    EmsRelease();
  });
  const auto& opens = machine.dos().open_log();
  if (code != 0 || opens.empty() || opens.front().error != 0) {
    g_png.rows.clear();
    return -1;
  }
  // A picture file has no aspect of its own to follow.
  sg::FileWishes asked = wishes.last();
  asked.aspect = sg::SauceFlags::Aspect::kUnset;
  g_png.settings = as_made != 0 ? asked.Settings() : sg::VgaSettings{};
  const std::array<uint8_t, 16> colours = sg::TextColours();
  const auto& dac = sg::DefaultDac();
  for (size_t i = 0; i < colours.size(); ++i) {
    g_png.entry[colours[i]] = uint8_t(i);
    for (size_t k = 0; k < 3; ++k)
      g_png.palette[i * 3 + k] = sg::DacEightBits(dac[size_t(colours[i]) * 3 + k]);
  }
  return int(g_png.rows.size() / kRowBytes) * kRowHeight;
}

// The picture's width in pixels: 640 for a file shown as made in 8 dots.
EMSCRIPTEN_KEEPALIVE int sg_web_png_width() {
  return sg::TextRowsWidth(g_png.settings);
}

// The 16 palette entries, red, green and blue each.
EMSCRIPTEN_KEEPALIVE const uint8_t* sg_web_png_palette() {
  return g_png.palette.data();
}

// The image data of text rows first to first + count - 1 (as many as there
// are): each pixel row a filter byte (none) and 4 bits a pixel, high nibble
// first; its length in bytes through sg_web_png_data_size.
EMSCRIPTEN_KEEPALIVE const uint8_t* sg_web_png_data(int first, int count) {
  const size_t text_rows = g_png.rows.size() / kRowBytes;
  const size_t from = std::min(size_t(std::max(first, 0)), text_rows);
  const size_t rows = std::min(size_t(std::max(count, 0)), text_rows - from);
  const size_t width = size_t(sg::TextRowsWidth(g_png.settings));
  g_png.pixels.resize(rows * kRowHeight * width);
  sg::DrawTextRows(std::span(g_png.rows).subspan(from * kRowBytes, rows * kRowBytes),
                   g_png.pixels.data(), g_png.settings);
  g_png.data.resize(rows * kRowHeight * (width / 2 + 1));  // two pixels a byte
  uint8_t* out = g_png.data.data();
  for (size_t y = 0; y < rows * kRowHeight; ++y) {
    const uint8_t* line = &g_png.pixels[y * width];
    *out++ = 0;
    for (size_t x = 0; x < width; x += 2)
      *out++ = uint8_t((g_png.entry[line[x]] << 4) | g_png.entry[line[x + 1]]);
  }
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
