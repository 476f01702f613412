#include "pc/font.h"

#include <algorithm>

namespace sg {

// The IBM VGA's ROM font, rasterized and checked at build time
// (font_table.py).
extern const uint8_t kCharacterSet[Font::kGlyphs * 16];

const Font& Font::OfHeight(int height) {
  static const Font tall = Load16();
  static const Font short_font = Halve(tall);
  return height == 8 ? short_font : tall;
}

Font Font::Load16() {
  Font font;
  font.height_ = 16;
  std::copy_n(kCharacterSet, font.lines_.size(), font.lines_.begin());
  return font;
}

// Each line of the short font joins two of the tall one, so that lines one
// dot thin survive.
Font Font::Halve(const Font& tall) {
  Font font;
  font.height_ = 8;
  for (int c = 0; c < kGlyphs; ++c) {
    auto g = tall.Glyph(uint8_t(c));
    for (int line = 0; line < 8; ++line)
      font.lines_[std::size_t(c) * 8 + line] = uint8_t(g[2 * line] | g[2 * line + 1]);
  }
  return font;
}

}  // namespace sg
