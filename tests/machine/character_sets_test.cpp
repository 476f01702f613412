// The adapter's character sets: the ROM's own glyphs where Unicode's letter
// is drawn in another design, each code page's letters, and the Amiga
// look-alike's.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pc/font.h"

namespace sg {
namespace {

using Rows = std::array<uint8_t, 16>;

Rows Lines(const Font& font, uint8_t c) {
  Rows rows{};
  std::span<const uint8_t> g = font.Glyph(c);
  std::copy(g.begin(), g.end(), rows.begin());
  return rows;
}

const Font& CodePage(uint16_t number) {
  std::optional<CharacterSet> set = CharacterSet::OfCodePage(number);
  EXPECT_TRUE(set) << "code page " << number;
  return Font::Of(set.value_or(CharacterSet{}));
}

// The IBM VGA's ROM, top row first, at the bytes whose Unicode letter the
// outline font draws as a typographic Greek letter; the console still writes
// Unicode's letter.
TEST(CharacterSets, TheRomsOwnGreekAndMathsLetters) {
  struct RomCase {
    uint8_t code;
    Rows rows;
    const char* utf8;
  };
  const RomCase kRom[] = {
      {0xE0, {0, 0, 0, 0, 0, 0x76, 0xdc, 0xd8, 0xd8, 0xd8, 0xdc, 0x76, 0, 0, 0, 0}, "α"},
      {0xE2, {0, 0, 0xfe, 0xc6, 0xc6, 0xc0, 0xc0, 0xc0, 0xc0, 0xc0, 0xc0, 0xc0, 0, 0, 0, 0}, "Γ"},
      {0xE3, {0, 0, 0, 0, 0xfe, 0x6c, 0x6c, 0x6c, 0x6c, 0x6c, 0x6c, 0x6c, 0, 0, 0, 0}, "π"},
      {0xE4, {0, 0, 0, 0xfe, 0xc6, 0x60, 0x30, 0x18, 0x30, 0x60, 0xc6, 0xfe, 0, 0, 0, 0}, "Σ"},
      {0xE5, {0, 0, 0, 0, 0, 0x7e, 0xd8, 0xd8, 0xd8, 0xd8, 0xd8, 0x70, 0, 0, 0, 0}, "σ"},
      {0xE7, {0, 0, 0, 0, 0x76, 0xdc, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0, 0, 0, 0}, "τ"},
      {0xE8, {0, 0, 0, 0x7e, 0x18, 0x3c, 0x66, 0x66, 0x66, 0x3c, 0x18, 0x7e, 0, 0, 0, 0}, "Φ"},
      {0xE9, {0, 0, 0, 0x38, 0x6c, 0xc6, 0xc6, 0xfe, 0xc6, 0xc6, 0x6c, 0x38, 0, 0, 0, 0}, "Θ"},
      {0xEA, {0, 0, 0x38, 0x6c, 0xc6, 0xc6, 0xc6, 0x6c, 0x6c, 0x6c, 0x6c, 0xee, 0, 0, 0, 0}, "Ω"},
      {0xED, {0, 0, 0, 0x03, 0x06, 0x7e, 0xdb, 0xdb, 0xf3, 0x7e, 0x60, 0xc0, 0, 0, 0, 0}, "φ"},
      {0xEE, {0, 0, 0x1c, 0x30, 0x60, 0x60, 0x7c, 0x60, 0x60, 0x60, 0x30, 0x1c, 0, 0, 0, 0}, "ε"},
  };
  for (const auto& c : kRom) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Lines(Font::OfHeight(16), c.code), c.rows);
    EXPECT_EQ(Cp437ToUtf8(std::string(1, char(c.code))), c.utf8);
    // The code pages that keep 437's letters there keep its glyphs too.
    for (uint16_t page : {860, 861, 863, 865}) EXPECT_EQ(Lines(CodePage(page), c.code), c.rows);
  }
}

// A byte of each code page whose letter is not 437's, drawn as its own
// letter; the ASCII letters are the ROM's in every code page.
TEST(CharacterSets, EachCodePagesOwnLetters) {
  struct CodePageCase {
    uint16_t code_page;
    uint8_t code;
    Rows rows;
    const char* letter;
  };
  const CodePageCase kCodePages[] = {
      {737, 0xE0, {0, 0, 0, 0, 0, 0x44, 0xC6, 0xC6, 0xD6, 0xD6, 0xD6, 0x6C, 0, 0, 0, 0}, "ω"},
      {775,
       0x80,
       {0x0C, 0x18, 0, 0x3C, 0x66, 0xC2, 0xC0, 0xC0, 0xC0, 0xC2, 0x66, 0x3C, 0, 0, 0, 0},
       "Ć"},
      {819, 0xBB, {0, 0, 0, 0, 0, 0xD8, 0x6C, 0x36, 0x6C, 0xD8, 0, 0, 0, 0, 0, 0}, "»"},
      {850, 0x9B, {0, 0, 0, 0, 0, 0x7C, 0xCE, 0xDE, 0xF6, 0xE6, 0xC6, 0x7C, 0, 0, 0, 0}, "ø"},
      {852,
       0x85,
       {0, 0x78, 0xCC, 0x78, 0, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x76, 0, 0, 0, 0},
       "ů"},
      {855,
       0x80,
       {0, 0, 0x60, 0xF8, 0x60, 0x6C, 0x76, 0x66, 0x66, 0x66, 0x66, 0xE6, 6, 6, 0x0C, 0},
       "ђ"},
      {857, 0x8D, {0, 0, 0, 0, 0, 0x38, 0x18, 0x18, 0x18, 0x18, 0x18, 0x3C, 0, 0, 0, 0}, "ı"},
      {858, 0xD5, {0, 0, 0, 0x1C, 0x36, 0x60, 0xFC, 0x60, 0xF8, 0x60, 0x36, 0x1C, 0, 0, 0, 0}, "€"},
      {860, 0x84, {0, 0, 0x76, 0xDC, 0, 0x78, 0x0C, 0x7C, 0xCC, 0xCC, 0xCC, 0x76, 0, 0, 0, 0}, "ã"},
      {861,
       0x8B,
       {0, 0, 0xF8, 0x6C, 0x66, 0x66, 0xF6, 0x66, 0x66, 0x66, 0x6C, 0xF8, 0, 0, 0, 0},
       "Ð"},
      {862, 0x80, {0, 0, 0, 0, 0xC6, 0xC6, 0x66, 0x76, 0xDC, 0xCC, 0xC6, 0xC6, 0, 0, 0, 0}, "א"},
      {863,
       0x84,
       {0x7C, 0xC6, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0, 0, 0, 0},
       "Â"},
      {865, 0x9B, {0, 0, 0, 0, 0, 0x7C, 0xCE, 0xDE, 0xF6, 0xE6, 0xC6, 0x7C, 0, 0, 0, 0}, "ø"},
      {866,
       0x8F,
       {0, 0, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0, 0, 0, 0},
       "П"},
      // A Greek code page's alpha is a Greek text's, not 437's maths letter.
      {869, 0xD6, {0, 0, 0, 0, 0, 0x74, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x76, 0, 0, 0, 0}, "α"},
      {872, 0xCF, {0, 0, 0, 0x1C, 0x36, 0x60, 0xFC, 0x60, 0xF8, 0x60, 0x36, 0x1C, 0, 0, 0, 0}, "€"},
  };
  const Font& rom = Font::OfHeight(16);
  for (const auto& c : kCodePages) {
    SCOPED_TRACE(testing::Message() << "code page " << c.code_page << ": " << c.letter);
    const Font& font = CodePage(c.code_page);
    EXPECT_EQ(Lines(font, c.code), c.rows);
    EXPECT_NE(Lines(rom, c.code), c.rows);
    for (int a = 0x20; a < 0x7F; ++a) ASSERT_EQ(Lines(font, uint8_t(a)), Lines(rom, uint8_t(a)));
  }
  // 437 is the ROM's; code pages the machine has no letters of have no set.
  EXPECT_EQ(CharacterSet::OfCodePage(437), CharacterSet{});
  for (uint16_t none : {0, 720, 864, 999}) EXPECT_FALSE(CharacterSet::OfCodePage(none)) << none;
}

// The Amiga look-alike: Latin-1 letters, 8 rows of 8 dots, each row on two
// scan lines; blank where Latin-1 has no letter.
TEST(CharacterSets, AmigaLettersEachRowTwice) {
  const Font& amiga = Font::Of(CharacterSet::Amiga());
  EXPECT_EQ(Lines(amiga, 0xBB),  // »
            (Rows{0, 0, 0xCC, 0xCC, 0x66, 0x66, 0x33, 0x33, 0x66, 0x66, 0xCC, 0xCC, 0, 0, 0, 0}));
  EXPECT_EQ(Lines(amiga, 0xAF), (Rows{0x7E, 0x7E}));  // ¯
  EXPECT_EQ(Lines(amiga, 'A'), (Rows{0x18, 0x18, 0x3C, 0x3C, 0x3C, 0x3C, 0x66, 0x66, 0x7E, 0x7E,
                                     0xC3, 0xC3, 0xC3, 0xC3, 0, 0}));
  for (int c = 0; c < Font::kGlyphs; ++c) {
    SCOPED_TRACE(c);
    Rows rows = Lines(amiga, uint8_t(c));
    for (int line = 0; line < 16; line += 2) ASSERT_EQ(rows[line], rows[line + 1]);
    bool letter = (c >= 0x21 && c < 0x7F) || c > 0xA0;
    EXPECT_EQ(rows != Rows{}, letter);
  }
  // The 8 x 8 set a BIOS makes of it for 50 rows is its own 8 rows.
  EXPECT_EQ(Lines(Font::Of(CharacterSet::Amiga(), 8), 0xBB),
            (Rows{0, 0xCC, 0x66, 0x33, 0x66, 0xCC, 0, 0}));
}

// Text for a terminal: every control character as "?", whichever way it
// is written, and all other characters as they are.
TEST(CharacterSets, ShownTextHasNoControlCharacters) {
  struct Case {
    std::string text, shown;
  };
  const Case kCases[] = {
      {"plain A.ANS", "plain A.ANS"},
      {"esc\x1b[31mred", "esc?[31mred"},
      {"osc\x1b]0;title\x07", "osc?]0;title?"},
      {std::string("nul\0tab\tline\ncr\rdel\x7F", 20), "nul?tab?line?cr?del?"},
      {"c1 in UTF-8 \xC2\x9B"
       "2J \xC2\x80 \xC2\x9F",
       "c1 in UTF-8 ?2J ? ?"},
      {"c1 alone \x9B"
       "2J \x80\x9F",
       "c1 alone ?2J ??"},
      {"\xC3\x84rger \xC2\xA0nbsp \xE2\x80\xA6 \xF0\x9F\x98\x80",
       "\xC3\x84rger \xC2\xA0nbsp \xE2\x80\xA6 \xF0\x9F\x98\x80"},
      {"a lone lead \xC3 and latin-1 \xC4\xE9", "a lone lead \xC3 and latin-1 \xC4\xE9"},
      {"cut short \xC2", "cut short \xC2"},
      {"", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(ShownText(c.text), c.shown);
  }
}

}  // namespace
}  // namespace sg
