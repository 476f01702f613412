// One displayed frame: 720 x 400 pixels as DAC indexes (640 x 400 with 8-dot
// characters), with the DAC as it was when the frame was composed. Also the tall picture of any
// number of text rows that tools write, drawn by the same glyph routine.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "pc/font.h"
#include "pc/vga/vga_settings.h"

namespace sg {

struct AttributeController;

// A DAC component of 6 bits as 8: the top bits repeated below, so that 63 is 255.
constexpr uint8_t DacEightBits(uint8_t six) {
  return uint8_t((six << 2) | (six >> 4));
}

struct Frame {
  static constexpr int kWidth = 720;  // 9-dot characters; the widest
  static constexpr int kHeight = 400;

  int width = kWidth;
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kWidth * kHeight);  // DAC indexes
  std::array<uint8_t, 768> dac{};  // red, green, blue of each entry, 6 bits each
  int64_t number = 0;
  bool aspect_4_3 = false;  // the monitor's picture is to be shown at 4:3

  // Its height shown at 4:3 of its width: 540 for 720 dots, 480 for 640.
  int AspectHeight() const { return width * 3 / 4; }

  // 8-bit red, green and blue of a pixel, as 0xRRGGBB.
  uint32_t Rgb(int x, int y) const {
    const uint8_t* c = &dac[pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] * 3];
    return uint32_t(DacEightBits(c[0])) << 16 | uint32_t(DacEightBits(c[1])) << 8 |
           DacEightBits(c[2]);
  }
  friend bool operator==(const Frame& a, const Frame& b) {
    return a.width == b.width && a.pixels == b.pixels && a.dac == b.dac &&
           a.aspect_4_3 == b.aspect_4_3;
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
//
// Drawn from a table: each byte of dots selects 8 byte masks, and one 64-bit
// blend of the foreground and background replaces a test per dot. It runs
// for every cell of every scan line of a frame, so it lives in the header.
// kDotMasks[dots][x] is FFh where dot x (bit 7 - x) of the byte is set.
inline constexpr std::array<std::array<uint8_t, 8>, 256> kDotMasks = [] {
  std::array<std::array<uint8_t, 8>, 256> masks{};
  for (int dots = 0; dots < 256; ++dots)
    for (int x = 0; x < 8; ++x) masks[dots][x] = (dots & (0x80 >> x)) ? 0xFF : 0x00;
  return masks;
}();

// Whether a character's 9th dot repeats its 8th, as C0h-DFh do where
// line_graphics is set; else the 9th is background.
inline bool RepeatsEighthDot(uint8_t c, bool line_graphics) {
  return line_graphics && (c & 0xE0) == 0xC0;
}

// The text colour (0-15) a cell's attribute shows behind its dots: bit 7
// blinks instead, unless blink is held off.
inline uint8_t BackgroundOf(uint8_t attribute, bool blink_held_off) {
  return (attribute >> 4) & (blink_held_off ? 0x0F : 0x07);
}

inline uint8_t DotsOf(const Font& font, uint8_t c, int line) {
  return line >= 0 && line < font.height() ? font.Glyph(c)[std::size_t(line)] : 0;
}

// The 8 dots of the glyph alone: the cell of an 8-dot character clock.
inline void DrawCellLine8(const Font& font, uint8_t c, int line, uint8_t foreground,
                          uint8_t background, uint8_t* out) {
  uint64_t mask;
  std::memcpy(&mask, kDotMasks[DotsOf(font, c, line)].data(), 8);
  constexpr uint64_t kEveryByte = 0x0101010101010101;
  uint64_t dots8 = (kEveryByte * foreground & mask) | (kEveryByte * background & ~mask);
  std::memcpy(out, &dots8, 8);
}

inline void DrawCellLine(const Font& font, uint8_t c, int line, bool line_graphics,
                         uint8_t foreground, uint8_t background, uint8_t* out) {
  DrawCellLine8(font, c, line, foreground, background, out);
  bool repeat = RepeatsEighthDot(c, line_graphics);
  out[8] = repeat && (DotsOf(font, c, line) & 0x01) ? foreground : background;
}

// Text rows of 160 bytes (character, attribute) as a picture 720 dots wide
// (640 with an 8-dot clock) and 16 a row, in mode 3's palette; blinking
// cells in their shown phase, or with bright backgrounds where blink is
// held off.
IndexedImage RenderTextRows(std::span<const uint8_t> rows, const VgaSettings& settings = {});

// The width in dots of such a picture.
int TextRowsWidth(const VgaSettings& settings = {});

// The same picture drawn a band at a time: rows of 160 bytes into out, which
// holds TextRowsWidth x 16 DAC indexes a row.
void DrawTextRows(std::span<const uint8_t> rows, uint8_t* out, const VgaSettings& settings = {});

// The same rows drawn as a PNG of 4 bits a pixel holds them: two pixels a
// byte, the left one high, each its text colour (0-15, its place in
// TextColours); pixel row y at out + y * stride, 360 bytes (320 with an
// 8-dot clock).
void DrawTextRowsPacked(std::span<const uint8_t> rows, uint8_t* out, std::size_t stride,
                        const VgaSettings& settings = {});

// The DAC indexes of the 16 colours a text picture shows, in colour order:
// no pixel of RenderTextRows has another.
std::array<uint8_t, 16> TextColours();
// Their 8-bit red, green and blue in mode 3's DAC, in colour order: the
// palette of a PNG of 4 bits a pixel that DrawTextRowsPacked draws.
std::array<uint8_t, 48> TextColoursRgb();

}  // namespace sg
