// What a file's SAUCE font name (TInfoS) asks of the character generator, by
// the names and fallbacks of SAUCE's font list: "IBM VGA" and its code pages,
// the other cell heights of the EGA and VGA, the Amiga's fonts and the 8-bit
// home computers'.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "pc/font.h"

namespace sg {

// A short name of SAUCE's font list ("EGA", "864", "PETSCII"), held by value
// so that wishes can be handed between processes.
class SauceName {
 public:
  constexpr SauceName() = default;
  constexpr SauceName(std::string_view name) {
    for (std::size_t i = 0; i < name.size() && i + 1 < text_.size(); ++i) text_[i] = name[i];
  }
  constexpr SauceName(const char* name) : SauceName(std::string_view(name)) {}
  std::string_view view() const { return text_.data(); }
  bool empty() const { return text_[0] == 0; }
  friend bool operator==(const SauceName&, const SauceName&) = default;

 private:
  std::array<char, 8> text_{};
};

struct FontWish {
  // The letters loaded to show it: the ROM's for "IBM VGA", for a name SAUCE
  // does not list and where no other set stands in.
  CharacterSet letters;
  // What of it the PC here cannot show, each empty when nothing: an IBM
  // font's cell other than the 16-line rows ("EGA", "VGA50"), a code page
  // without a built-in set ("864", "KAM"), a home computer's letters
  // ("PETSCII").
  SauceName cell, code_page, computer;
  friend bool operator==(const FontWish&, const FontWish&) = default;

  bool unmet() const { return !cell.empty() || !code_page.empty() || !computer.empty(); }
};

// The wish of a font's name as SAUCE lists it, case aside; none of an
// unknown name.
FontWish FontWishOf(std::string_view name);

}  // namespace sg
