// The SAUCE record at the end of an art file, and the title made of it.
#include "art/sauce.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace sg {
namespace {

std::string Padded(std::string text, size_t width, char pad = ' ') {
  text.resize(width, pad);
  return text;
}

// A 128-byte record; `comments` lines go in its count field.
std::string Record(std::string title, std::string author, std::string group, int comments = 0,
                   std::string id = "SAUCE00") {
  std::string r = id + Padded(title, 35) + Padded(author, 20) + Padded(group, 20, '\0') +
                  "19960321" + std::string(4, '\0') + "\x01\x01" + std::string(8, '\0');
  r += char(comments);
  return Padded(r, 128, '\0');
}

std::string Comments(std::vector<std::string> lines) {
  std::string block = "COMNT";
  for (auto& l : lines) block += Padded(l, 64);
  return block;
}

std::vector<uint8_t> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

struct SauceCase {
  const char* name;
  std::string file;
  std::optional<SauceRecord> want;
};

TEST(Sauce, RecordsAtTheEndOfAFile) {
  const std::string art = "\x1b[1;33mHello\x1a";
  const SauceCase kCases[] = {
      {"good: fields trimmed of blanks and NULs", art + Record("Sunrise", "Ann", "Dawn Group"),
       SauceRecord{"Sunrise", "Ann", "Dawn Group", "19960321", {}}},
      {"CP437 letters become UTF-8", art + Record("Caf\x82 \xDB", "J\x94rg", ""),
       SauceRecord{"Caf\u00E9 \u2588", "J\u00F6rg", "", "19960321", {}}},
      {"absent", art + std::string(200, 'x'), std::nullopt},
      {"no file to speak of", "", std::nullopt},
      {"short file: a signature with less than a record", "SAUCE00Title", std::nullopt},
      {"damaged: another version", art + Record("Sunrise", "Ann", "", 0, "SAUCE01"), std::nullopt},
      {"damaged: control bytes in a text field", art + Record("Sun\x1b[0mrise", "Ann", ""),
       std::nullopt},
      {"damaged: the record cut short by a byte",
       (art + Record("Sunrise", "Ann", "")).substr(0, 140), std::nullopt},
      {"comment block", art + Comments({"first line", "second"}) + Record("Sunrise", "Ann", "", 2),
       SauceRecord{"Sunrise", "Ann", "", "19960321", {"first line", "second"}}},
      {"a comment count without its block keeps the record", art + Record("Sunrise", "Ann", "", 3),
       SauceRecord{"Sunrise", "Ann", "", "19960321", {}}},
  };
  TempDir dir;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseSauce(Bytes(c.file)), c.want);
    auto path = dir.path / "ART.ANS";
    std::ofstream(path, std::ios::binary) << c.file;
    EXPECT_EQ(ReadSauce(path), c.want);
  }
  EXPECT_EQ(ReadSauce(dir.path / "GONE.ANS"), std::nullopt);
}

TEST(Sauce, ShownTitle) {
  struct TitleCase {
    std::optional<SauceRecord> sauce;
    const char* want;
  };
  const TitleCase kCases[] = {
      {std::nullopt, "zv-tutorial.ans - Scrollglass"},
      {SauceRecord{"Sunrise", "Ann", "Dawn", "", {}},
       "Sunrise by Ann / Dawn - zv-tutorial.ans - Scrollglass"},
      {SauceRecord{"Sunrise", "Ann", "", "", {}}, "Sunrise by Ann - zv-tutorial.ans - Scrollglass"},
      {SauceRecord{"Sunrise", "", "Dawn", "", {}},
       "Sunrise by Dawn - zv-tutorial.ans - Scrollglass"},
      {SauceRecord{"", "Ann", "", "", {}}, "by Ann - zv-tutorial.ans - Scrollglass"},
      {SauceRecord{"", "", "", "", {}}, "zv-tutorial.ans - Scrollglass"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(ShownTitle("zv-tutorial.ans", c.sauce), c.want);
  }
}

}  // namespace
}  // namespace sg
