#include "frame.h"

#include "font.h"
#include "vga.h"

namespace sg {

IndexedImage RenderTextRows(std::span<const uint8_t> rows) {
  constexpr int kRowBytes = 160;
  const Font& font = Font::OfHeight(16);
  const AttributeController& attribute = DefaultAttributeController();
  IndexedImage image;
  int row_count = int(rows.size() / kRowBytes);
  image.width = 80 * kCellWidth;
  image.height = row_count * 16;
  image.pixels.resize(std::size_t(image.width) * image.height);
  image.palette = DefaultDac();
  for (int row = 0; row < row_count; ++row) {
    for (int column = 0; column < 80; ++column) {
      uint8_t c = rows[std::size_t(row) * kRowBytes + column * 2];
      uint8_t a = rows[std::size_t(row) * kRowBytes + column * 2 + 1];
      uint8_t fg = attribute.DacIndex(a & 0x0F);
      uint8_t bg = attribute.DacIndex((a >> 4) & 0x07);
      for (int line = 0; line < 16; ++line) {
        uint8_t* out = &image.pixels[(std::size_t(row) * 16 + line) * image.width +
                                     std::size_t(column) * kCellWidth];
        DrawCellLine(font, c, line, attribute.line_graphics(), fg, bg, out);
      }
    }
  }
  return image;
}

}  // namespace sg
