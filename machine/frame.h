// One displayed frame: 720 x 400 pixels as DAC indexes, with the DAC as it
// was when the frame was composed. Also the tall picture of any number of
// text rows that tools write, drawn by the same glyph routine.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sg {

class Font;
struct AttributeController;

struct Frame {
  static constexpr int kWidth = 720;
  static constexpr int kHeight = 400;

  std::vector<uint8_t> pixels = std::vector<uint8_t>(kWidth * kHeight);  // DAC indexes
  std::array<uint8_t, 768> dac{};  // red, green, blue of each entry, 6 bits each
  int64_t number = 0;

  // 8-bit red, green and blue of a pixel, as 0xRRGGBB.
  uint32_t Rgb(int x, int y) const {
    const uint8_t* c = &dac[pixels[std::size_t(y) * kWidth + x] * 3];
    auto eight = [](uint8_t six) { return uint32_t((six << 2) | (six >> 4)); };
    return (eight(c[0]) << 16) | (eight(c[1]) << 8) | eight(c[2]);
  }
  friend bool operator==(const Frame& a, const Frame& b) {
    return a.pixels == b.pixels && a.dac == b.dac;
  }
};

// Pixels as palette indexes, with a palette of 6-bit components.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  std::array<uint8_t, 768> palette{};
};

// Width of a character cell in dots.
constexpr int kCellWidth = 9;

// Scan line `line` of a cell showing character c: 9 DAC indexes, foreground
// where the glyph has a dot. The 9th dot is background, except for the line
// drawing characters C0h-DFh when line_graphics is set, which repeat their
// 8th. A line below the glyph is background.
void DrawCellLine(const Font& font, uint8_t c, int line, bool line_graphics, uint8_t foreground,
                  uint8_t background, uint8_t* out);

// Text rows of 160 bytes (character, attribute) as a picture 720 dots wide
// and 16 a row, in mode 3's palette; blinking cells in their shown phase.
IndexedImage RenderTextRows(std::span<const uint8_t> rows);

}  // namespace sg
