// What a file's SAUCE font name (TInfoS) asks of the character generator, by
// the names and fallbacks of SAUCE's font list: "IBM VGA" and its code pages,
// the other cell heights of the EGA and VGA, the Amiga's fonts and the 8-bit
// home computers'.
#pragma once

#include <string_view>

#include "pc/font.h"

namespace sg {

struct FontWish {
  // The letters loaded to show it: the ROM's for "IBM VGA", for a name SAUCE
  // does not list and where no other set stands in.
  CharacterSet letters;
  // What of it the PC here cannot show, each empty when nothing: an IBM
  // font's cell other than the 16-line rows ("EGA", "VGA50"), a code page
  // without a built-in set ("864", "KAM"), a home computer's letters
  // ("PETSCII").
  std::string_view cell, code_page, computer;
  friend bool operator==(const FontWish&, const FontWish&) = default;

  bool unmet() const { return !cell.empty() || !code_page.empty() || !computer.empty(); }
};

// The wish of a font's name as SAUCE lists it, case aside; none of an
// unknown name.
FontWish FontWishOf(std::string_view name);

}  // namespace sg
