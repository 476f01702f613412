// The adapter's character sets: 256 glyphs of 8 x 16 dots in code page
// order, one byte a scan line, bit 7 the leftmost dot; the ROM's own and
// those a font loader can put in its place; and the 8 x 8 sets that the BIOS
// loads for 50 rows, made from them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace sg {

// The letters the character generator (plane 2) holds.
struct CharacterSet {
  enum class Kind : uint8_t {
    kRom,       // the IBM VGA's ROM font, code page 437
    kCodePage,  // a DOS code page's letters drawn in the ROM's style
    kAmiga,     // the Latin-1 letters of an Amiga look-alike, each row on two scan lines
  };
  Kind kind = Kind::kRom;
  uint16_t code_page = 437;  // the letters' code page; 0 for the Amiga's
  friend bool operator==(const CharacterSet&, const CharacterSet&) = default;

  // Code page `number`'s letters: the ROM's for 437; none where no set of
  // the code page is built in.
  static std::optional<CharacterSet> OfCodePage(uint16_t number);
  static CharacterSet Amiga() { return {Kind::kAmiga, 0}; }
};

class Font {
 public:
  static constexpr int kGlyphs = 256;

  // The ROM's font of height 16 or 8.
  static const Font& OfHeight(int height) { return Of({}, height); }
  // The set's font of height 16 or 8.
  static const Font& Of(const CharacterSet& set, int height = 16);

  int height() const { return height_; }
  // The scan lines of glyph c.
  std::span<const uint8_t> Glyph(uint8_t c) const {
    return {&lines_[std::size_t(c) * height_], std::size_t(height_)};
  }

 private:
  int height_ = 16;
  std::array<uint8_t, kGlyphs * 16> lines_{};

  static Font Load16(const uint8_t* lines);
  static Font Halve(const Font& tall);
};

}  // namespace sg
