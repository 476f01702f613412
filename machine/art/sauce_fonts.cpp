#include "art/sauce_fonts.h"

#include <charconv>

namespace sg {
namespace {

// The cells of the IBM fonts: the VGA's 8 x 16 (the rows' own), then the
// 8 x 8 of 50 rows, the 8 x 19 of graphics mode 12h, the EGA's 8 x 14 and
// its 8 x 8 of 43 rows.
constexpr std::string_view kIbmCells[] = {"VGA", "VGA50", "VGA25G", "EGA", "EGA43"};

// The code pages an IBM font's name may end in ("IBM VGA 850"); without
// one, 437.
constexpr std::string_view kCodePages[] = {"437", "720", "737", "775", "819", "850", "852", "855",
                                           "857", "858", "860", "861", "862", "863", "864", "865",
                                           "866", "869", "872", "KAM", "MAZ", "MIK"};

// The Amiga's fonts, each shown in one look-alike: its "+" variant falls
// back to the font, and a font other than Topaz to Topaz 1.
constexpr std::string_view kAmigaFonts[] = {"Topaz 1",    "Topaz 1+",    "Topaz 2",      "Topaz 2+",
                                            "P0T-NOoDLE", "MicroKnight", "MicroKnight+", "mOsOul"};

// The 8-bit home computers' fonts, by their letters.
constexpr struct {
  std::string_view name, computer;
} kComputerFonts[] = {{"C64 PETSCII unshifted", "PETSCII"},
                      {"C64 PETSCII shifted", "PETSCII"},
                      {"Atari ATASCII", "ATASCII"}};

bool Same(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// The entry of `table` that is `word`, case aside; empty when none.
template <typename Table>
std::string_view Find(const Table& table, std::string_view word) {
  for (std::string_view entry : table)
    if (Same(entry, word)) return entry;
  return {};
}

bool TakePrefix(std::string_view& name, std::string_view prefix) {
  if (name.size() < prefix.size() || !Same(name.substr(0, prefix.size()), prefix)) return false;
  name.remove_prefix(prefix.size());
  return true;
}

// "IBM EGA43 850": the code page's letters where the machine has them, the
// ROM's standing in for the others, which are unmet; the cell unmet unless
// the VGA's, the rows of 16 scan lines standing in for it.
FontWish IbmFont(std::string_view name) {
  size_t blank = name.find(' ');
  std::string_view cell = Find(kIbmCells, name.substr(0, blank));
  std::string_view page =
      blank == std::string_view::npos ? kCodePages[0] : Find(kCodePages, name.substr(blank + 1));
  if (cell.empty() || page.empty()) return {};
  FontWish wish;
  if (cell != kIbmCells[0]) wish.cell = cell;
  uint16_t number = 0;
  std::from_chars(page.data(), page.data() + page.size(), number);
  if (std::optional<CharacterSet> letters = CharacterSet::OfCodePage(number))
    wish.letters = *letters;
  else
    wish.code_page = page;
  return wish;
}

}  // namespace

FontWish FontWishOf(std::string_view name) {
  if (TakePrefix(name, "IBM ")) return IbmFont(name);
  if (TakePrefix(name, "Amiga ")) {
    if (!Find(kAmigaFonts, name).empty()) return {.letters = CharacterSet::Amiga()};
    return {};
  }
  for (const auto& font : kComputerFonts)
    if (Same(font.name, name)) return {.computer = font.computer};
  return {};
}

}  // namespace sg
