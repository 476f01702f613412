#include "command_hints.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace sg {
namespace {

// Names a shell could have made of a pattern, in a folder of real files.
TEST(ShellExpansion, TheWordsOfAnExpandedPatternAndThePatternThatFindsThem) {
  TempDir t;
  for (const char* name : {"A.ANS", "B.ANS", "xmas1.ans", "xmas2.ANS", "xmas10.ans", "c.asc",
                           "d1/A.ANS", "d2/B.ANS"}) {
    std::filesystem::create_directories((t.path / name).parent_path());
    t.Write(name, "art");
  }
  std::filesystem::create_directory(t.path / "SUB");
  const std::string d = t.path.string() + "/";
  struct Case {
    const char* what;
    std::vector<std::string> words;
    std::string pattern;  // empty: no expansion
    std::string attribute;
    size_t names = 0;
  };
  const Case kCases[] = {
      {"one name", {d + "A.ANS"}, ""},
      {"a name and an attribute", {d + "A.ANS", "15"}, ""},
      {"two names", {d + "A.ANS", d + "B.ANS"}, d + "*.ANS", "", 2},
      {"a shared start, the extension in either case",
       {d + "xmas1.ans", d + "xmas10.ans", d + "xmas2.ANS"},
       d + "xmas*.ans",
       "",
       3},
      {"two extensions", {d + "A.ANS", d + "c.asc"}, d + "*.*", "", 2},
      {"a folder among them", {d + "A.ANS", d + "SUB"}, d + "*.*", "", 2},
      {"an attribute after them", {d + "A.ANS", d + "B.ANS", "$1F"}, d + "*.ANS", "$1F", 2},
      {"two folders", {d + "d1/A.ANS", d + "d2/B.ANS"}, d + "d1/*.ANS", "", 2},
      {"a DOS pattern among them", {d + "A.ANS", "*.ANS"}, ""},
      {"two words that name nothing", {d + "A.ANS", d + "B.ANS", "X", "Y"}, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::optional<ShellExpansion> got = ShellExpansionOf(c.words);
    ASSERT_EQ(got.has_value(), !c.pattern.empty());
    if (!got) continue;
    EXPECT_EQ(got->pattern, c.pattern);
    EXPECT_EQ(got->attribute, c.attribute);
    EXPECT_EQ(got->names, c.names);
  }
}

TEST(ShellExpansion, TheCommandToTypeQuotesWhatAShellWouldChange) {
  TempDir t;
  std::filesystem::create_directory(t.path / "it's art");
  t.Write("it's art/a1.ans", "art");
  t.Write("it's art/a2.ans", "art");
  const std::string d = t.path.string() + "/it's art/", quoted = t.path.string() + "/it'\\''s art/";
  EXPECT_EQ(CommandToType({"--keys=idle esc", "--as-made"}, {d + "a1.ans", d + "a2.ans", "$1F"}),
            "sg '--keys=idle esc' --as-made '" + quoted + "a*.ans' '$1F'");
  EXPECT_EQ(CommandToType({"--scale=2"}, {"MON7.ANS", "15"}), "sg --scale=2 MON7.ANS 15");
}

TEST(ShellExpansion, WordsThatLookLikeOptions) {
  for (const char* word : {"--as-made", "--scale=2", "-h", "-F"})
    EXPECT_TRUE(LooksLikeOption(word)) << word;
  for (const char* word : {"-1", "-$1F", "+5", "$1F", "15", "-", "--", "--1", "MON7.ANS"})
    EXPECT_FALSE(LooksLikeOption(word)) << word;
}

}  // namespace
}  // namespace sg
