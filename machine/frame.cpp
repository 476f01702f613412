#include "frame.h"

#include "font.h"
#include "vga.h"

namespace sg {

namespace {
constexpr int kRowBytes = 160;
constexpr int kRowHeight = 16;
}  // namespace

std::array<uint8_t, 16> TextColours() {
  const AttributeController& attribute = DefaultAttributeController();
  std::array<uint8_t, 16> colours{};
  for (int c = 0; c < 16; ++c) colours[c] = attribute.DacIndex(c);
  return colours;
}

void DrawTextRows(std::span<const uint8_t> rows, uint8_t* out) {
  constexpr int kWidth = 80 * kCellWidth;
  const Font& font = Font::OfHeight(kRowHeight);
  const bool line_graphics = DefaultAttributeController().line_graphics();
  const std::array<uint8_t, 16> colour = TextColours();
  std::size_t row_count = rows.size() / kRowBytes;
  for (std::size_t row = 0; row < row_count; ++row) {
    const uint8_t* cells = &rows[row * kRowBytes];
    uint8_t* row_out = out + row * kRowHeight * kWidth;
    for (int column = 0; column < 80; ++column) {
      uint8_t c = cells[column * 2];
      uint8_t a = cells[column * 2 + 1];
      uint8_t fg = colour[a & 0x0F];
      uint8_t bg = colour[(a >> 4) & 0x07];
      for (int line = 0; line < kRowHeight; ++line)
        DrawCellLine(font, c, line, line_graphics, fg, bg,
                     row_out + std::size_t(line) * kWidth + std::size_t(column) * kCellWidth);
    }
  }
}

namespace {

// kDotNibbles[dots]: the 8 dots of a glyph line as 8 nibbles, Fh where the
// dot is set, the leftmost highest.
constexpr std::array<uint32_t, 256> kDotNibbles = [] {
  std::array<uint32_t, 256> nibbles{};
  for (uint32_t dots = 0; dots < 256; ++dots)
    for (int x = 0; x < 8; ++x)
      if (dots & (0x80u >> x)) nibbles[dots] |= 0xFu << (28 - 4 * x);
  return nibbles;
}();

// A scan line of a cell as DrawCellLine draws it, as 9 nibbles of colour
// (the low 36 bits, the leftmost highest).
inline uint64_t CellLineNibbles(uint8_t dots, bool repeat, uint32_t foreground,
                                uint32_t background) {
  const uint32_t mask = kDotNibbles[dots];
  const uint32_t eight = (foreground * 0x11111111u & mask) | (background * 0x11111111u & ~mask);
  return (uint64_t(eight) << 4) | (repeat && (dots & 0x01) ? foreground : background);
}

}  // namespace

void DrawTextRowsPacked(std::span<const uint8_t> rows, uint8_t* out, std::size_t stride) {
  const Font& font = Font::OfHeight(kRowHeight);
  const bool line_graphics = DefaultAttributeController().line_graphics();
  std::size_t row_count = rows.size() / kRowBytes;
  for (std::size_t row = 0; row < row_count; ++row) {
    const uint8_t* cells = &rows[row * kRowBytes];
    uint8_t* row_out = out + row * kRowHeight * stride;
    // Two cells are 18 pixels, 9 bytes.
    for (int pair = 0; pair < 40; ++pair) {
      const uint8_t* left = cells + pair * 4;
      const uint8_t* right = left + 2;
      const uint8_t* left_glyph = font.Glyph(left[0]).data();
      const uint8_t* right_glyph = font.Glyph(right[0]).data();
      const bool left_repeat = line_graphics && (left[0] & 0xE0) == 0xC0;
      const bool right_repeat = line_graphics && (right[0] & 0xE0) == 0xC0;
      uint8_t* at = row_out + pair * 9;
      for (int line = 0; line < kRowHeight; ++line, at += stride) {
        uint64_t a =
            CellLineNibbles(left_glyph[line], left_repeat, left[1] & 0x0Fu, (left[1] >> 4) & 0x07u);
        uint64_t b = CellLineNibbles(right_glyph[line], right_repeat, right[1] & 0x0Fu,
                                     (right[1] >> 4) & 0x07u);
        uint64_t high = (a << 28) | (b >> 8);
        for (int k = 0; k < 8; ++k) at[k] = uint8_t(high >> (56 - 8 * k));
        at[8] = uint8_t(b);
      }
    }
  }
}

IndexedImage RenderTextRows(std::span<const uint8_t> rows) {
  IndexedImage image;
  image.width = 80 * kCellWidth;
  image.height = int(rows.size() / kRowBytes) * kRowHeight;
  image.pixels.resize(std::size_t(image.width) * std::size_t(image.height));
  image.palette = DefaultDac();
  DrawTextRows(rows, image.pixels.data());
  return image;
}

}  // namespace sg
