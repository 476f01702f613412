#include "pc/font.h"

#include <algorithm>
#include <vector>

namespace sg {

// The tables font_table.py rasterizes and checks at build time: the IBM
// VGA's ROM font; code pages' letters in its style, by number; the Amiga
// look-alike.
extern const uint8_t kCharacterSet[Font::kGlyphs * 16];
extern const int kCodePageSetCount;
extern const uint16_t kCodePageSetNumbers[];
extern const uint8_t kCodePageSets[][Font::kGlyphs * 16];
extern const uint8_t kAmigaSet[Font::kGlyphs * 16];

namespace {

// The place of the code page's set in the tables; -1 when there is none.
int CodePageIndex(uint16_t number) {
  for (int i = 0; i < kCodePageSetCount; ++i)
    if (kCodePageSetNumbers[i] == number) return i;
  return -1;
}

}  // namespace

std::optional<CharacterSet> CharacterSet::OfCodePage(uint16_t number) {
  if (number == 437) return CharacterSet{};
  if (CodePageIndex(number) < 0) return std::nullopt;
  return CharacterSet{Kind::kCodePage, number};
}

const Font& Font::Of(const CharacterSet& set, int height) {
  // Each set in both heights, made once: the ROM's, the Amiga's, then the
  // code pages' in the tables' order.
  static const std::vector<Font> fonts = [] {
    std::vector<const uint8_t*> tables = {kCharacterSet, kAmigaSet};
    for (int i = 0; i < kCodePageSetCount; ++i) tables.push_back(kCodePageSets[i]);
    std::vector<Font> all;
    for (const uint8_t* lines : tables) {
      all.push_back(Load16(lines));
      all.push_back(Halve(all.back()));
    }
    return all;
  }();
  std::size_t index = 0;  // the ROM's, also for a code page without a set
  if (set.kind == CharacterSet::Kind::kAmiga) index = 1;
  if (int i = CodePageIndex(set.code_page); set.kind == CharacterSet::Kind::kCodePage && i >= 0)
    index = std::size_t(2 + i);
  return fonts[index * 2 + (height == 8 ? 1 : 0)];
}

Font Font::Load16(const uint8_t* lines) {
  Font font;
  font.height_ = 16;
  std::copy_n(lines, font.lines_.size(), font.lines_.begin());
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
