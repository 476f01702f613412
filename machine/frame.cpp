#include "frame.h"

#include "font.h"
#include "vga.h"

namespace sg {

void DrawCellLine(const Font& font, uint8_t c, int line, bool line_graphics, uint8_t foreground,
                  uint8_t background, uint8_t* out) {
  uint8_t dots = line >= 0 && line < font.height() ? font.Glyph(c)[std::size_t(line)] : 0;
  for (int x = 0; x < 8; ++x) out[x] = (dots & (0x80 >> x)) ? foreground : background;
  bool repeat = line_graphics && c >= 0xC0 && c <= 0xDF;
  out[8] = repeat && (dots & 0x01) ? foreground : background;
}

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
