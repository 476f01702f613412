#include "font.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cp437.h"

namespace sg {

extern const unsigned char kConsoleFontPsf[];
extern const std::size_t kConsoleFontPsfSize;

namespace {

[[noreturn]] void BadFont(const char* why) {
  std::fprintf(stderr, "machine: the embedded console font %s\n", why);
  std::abort();
}

}  // namespace

const Font& Font::OfHeight(int height) {
  static const Font tall = Load16();
  static const Font short_font = Halve(tall);
  return height == 8 ? short_font : tall;
}

// A PSF1 font: magic 36h 04h, mode (bit 0: 512 glyphs, bit 1: unicode
// table), bytes per glyph; the glyphs; then per glyph its code points up to
// FFFFh. Glyphs are placed by the code point that code page 437 gives each
// code, so a font in another order still comes out right.
Font Font::Load16() {
  const unsigned char* psf = kConsoleFontPsf;
  std::size_t size = kConsoleFontPsfSize;
  if (size < 4 || psf[0] != 0x36 || psf[1] != 0x04) BadFont("is no PSF1 font");
  int count = (psf[2] & 1) ? 512 : 256;
  if (psf[3] != 16) BadFont("is not 16 scan lines high");
  std::size_t glyph_bytes = std::size_t(count) * 16;
  if (size < 4 + glyph_bytes) BadFont("is cut short");
  const unsigned char* glyphs = psf + 4;

  std::vector<int> placed(kGlyphs, -1);
  if (psf[2] & 2) {
    const unsigned char* p = glyphs + glyph_bytes;
    const unsigned char* end = psf + size;
    std::vector<int> glyph_of(0x10000, -1);
    for (int g = 0; g < count && p + 1 < end; p += 2) {
      unsigned u = unsigned(p[0] | (p[1] << 8));
      if (u == 0xFFFF)
        ++g;
      else if (u != 0xFFFE && glyph_of[u] < 0)
        glyph_of[u] = g;
    }
    for (int c = 1; c < kGlyphs; ++c) placed[c] = glyph_of[Cp437ToUnicode(uint8_t(c))];
  }

  Font font;
  font.height_ = 16;
  for (int c = 0; c < kGlyphs; ++c) {
    int g = placed[c] >= 0 ? placed[c] : c;  // no table, or no such code point
    for (int line = 0; line < 16; ++line)
      font.lines_[std::size_t(c) * 16 + line] = glyphs[std::size_t(g) * 16 + line];
  }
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
