#include "pc/vga/frame.h"

#include <bit>
#include <cstring>

#include "pc/font.h"
#include "pc/vga/vga.h"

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

std::array<uint8_t, 48> TextColoursRgb() {
  const std::array<uint8_t, 16> colours = TextColours();
  const auto& dac = DefaultDac();
  std::array<uint8_t, 48> rgb{};
  for (std::size_t i = 0; i < colours.size(); ++i)
    for (std::size_t k = 0; k < 3; ++k)
      rgb[i * 3 + k] = DacEightBits(dac[std::size_t(colours[i]) * 3 + k]);
  return rgb;
}

int TextRowsWidth(const VgaSettings& settings) {
  return 80 * (settings.eight_dot_clock ? 8 : kCellWidth);
}

void DrawTextRows(std::span<const uint8_t> rows, uint8_t* out, const VgaSettings& settings) {
  const std::size_t width = std::size_t(TextRowsWidth(settings));
  const std::size_t cell_width = width / 80;
  const Font& font = Font::Of(settings.character_set, kRowHeight);
  const bool line_graphics = DefaultAttributeController().line_graphics();
  const std::array<uint8_t, 16> colour = TextColours();
  std::size_t row_count = rows.size() / kRowBytes;
  for (std::size_t row = 0; row < row_count; ++row) {
    const uint8_t* cells = &rows[row * kRowBytes];
    uint8_t* row_out = out + row * kRowHeight * width;
    for (int column = 0; column < 80; ++column) {
      uint8_t c = cells[column * 2];
      uint8_t a = cells[column * 2 + 1];
      uint8_t fg = colour[a & 0x0F];
      uint8_t bg = colour[BackgroundOf(a, settings.blink_held_off)];
      for (int line = 0; line < kRowHeight; ++line) {
        uint8_t* at = row_out + std::size_t(line) * width + std::size_t(column) * cell_width;
        if (cell_width == 8)
          DrawCellLine8(font, c, line, fg, bg, at);
        else
          DrawCellLine(font, c, line, line_graphics, fg, bg, at);
      }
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

// One cell as DrawCellLine draws it, its scan lines as 9 nibbles of colour
// (the low 36 bits, the leftmost highest). Everything but the glyph's line
// is taken once a cell: the stores of the pixels could alias the cells.
class PackedCell {
 public:
  PackedCell(const Font& font, const uint8_t* cell, bool line_graphics, bool blink_held_off)
      : glyph_(font.Glyph(cell[0]).data()),
        foreground_(cell[1] & 0x0Fu),
        background_(BackgroundOf(cell[1], blink_held_off)),
        foregrounds_(foreground_ * 0x11111111u),
        backgrounds_(background_ * 0x11111111u),
        repeat_(RepeatsEighthDot(cell[0], line_graphics)) {}
  uint64_t Line(int line) const {
    const uint8_t dots = glyph_[line];
    const uint32_t mask = kDotNibbles[dots];
    const uint32_t eight = (foregrounds_ & mask) | (backgrounds_ & ~mask);
    return (uint64_t(eight) << 4) | (repeat_ && (dots & 0x01) ? foreground_ : background_);
  }

 private:
  const uint8_t* glyph_;
  uint32_t foreground_, background_, foregrounds_, backgrounds_;
  bool repeat_;
};

}  // namespace

void DrawTextRowsPacked(std::span<const uint8_t> rows, uint8_t* out, std::size_t stride,
                        const VgaSettings& settings) {
  const Font& font = Font::Of(settings.character_set, kRowHeight);
  const bool line_graphics = DefaultAttributeController().line_graphics();
  const bool blink_held_off = settings.blink_held_off;
  std::size_t row_count = rows.size() / kRowBytes;
  for (std::size_t row = 0; row < row_count; ++row) {
    const uint8_t* cells = &rows[row * kRowBytes];
    uint8_t* row_out = out + row * kRowHeight * stride;
    if (settings.eight_dot_clock) {  // a cell is 8 pixels, 4 bytes
      for (int column = 0; column < 80; ++column) {
        const PackedCell cell(font, cells + column * 2, false, blink_held_off);
        uint8_t* at = row_out + column * 4;
        for (int line = 0; line < kRowHeight; ++line, at += stride) {
          const uint32_t eight = uint32_t(cell.Line(line) >> 4);
          for (int k = 0; k < 4; ++k) at[k] = uint8_t(eight >> (24 - 8 * k));
        }
      }
      continue;
    }
    // Two cells are 18 pixels, 9 bytes.
    for (int pair = 0; pair < 40; ++pair) {
      const PackedCell left(font, cells + pair * 4, line_graphics, blink_held_off);
      const PackedCell right(font, cells + pair * 4 + 2, line_graphics, blink_held_off);
      uint8_t* at = row_out + pair * 9;
      for (int line = 0; line < kRowHeight; ++line, at += stride) {
        const uint64_t b = right.Line(line);
        const uint64_t high = (left.Line(line) << 28) | (b >> 8);
        if constexpr (std::endian::native == std::endian::little) {
          const uint64_t big_endian = __builtin_bswap64(high);
          std::memcpy(at, &big_endian, 8);
        } else {
          std::memcpy(at, &high, 8);
        }
        at[8] = uint8_t(b);
      }
    }
  }
}

IndexedImage RenderTextRows(std::span<const uint8_t> rows, const VgaSettings& settings) {
  IndexedImage image;
  image.width = TextRowsWidth(settings);
  image.height = int(rows.size() / kRowBytes) * kRowHeight;
  image.pixels.resize(std::size_t(image.width) * std::size_t(image.height));
  image.palette = DefaultDac();
  DrawTextRows(rows, image.pixels.data(), settings);
  return image;
}

}  // namespace sg
