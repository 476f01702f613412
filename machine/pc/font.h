// The adapter's character set: 256 glyphs of 8 x 16 dots in code page 437
// order, one byte a scan line, bit 7 the leftmost dot; and the 8 x 8 set that
// the BIOS loads for 50 rows, made from it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace sg {

class Font {
 public:
  static constexpr int kGlyphs = 256;

  // The font of height 16 or 8.
  static const Font& OfHeight(int height);

  int height() const { return height_; }
  // The scan lines of glyph c.
  std::span<const uint8_t> Glyph(uint8_t c) const {
    return {&lines_[std::size_t(c) * height_], std::size_t(height_)};
  }

 private:
  int height_ = 16;
  std::array<uint8_t, kGlyphs * 16> lines_{};

  static Font Load16();
  static Font Halve(const Font& tall);
};

}  // namespace sg
