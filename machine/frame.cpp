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
