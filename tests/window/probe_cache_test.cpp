#include "probe_cache.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace sg {
namespace {

TEST(ProbeCache, KeepsOneAnswerForEachKeyInAFolderItMakes) {
  TempDir dir;
  ProbeCache cache(dir.path / "cache" / "scrollglass" / "gl-probe");
  EXPECT_EQ(cache.Find("display=:1"), std::nullopt);
  ASSERT_TRUE(cache.Keep("display=:1", true));
  ASSERT_TRUE(cache.Keep("display=:2", false));
  EXPECT_EQ(cache.Find("display=:1"), true);
  EXPECT_EQ(cache.Find("display=:2"), false);
  EXPECT_EQ(cache.Find("display=:3"), std::nullopt);
  ASSERT_TRUE(cache.Keep("display=:1", false));  // a new answer replaces the old
  EXPECT_EQ(cache.Find("display=:1"), false);
  EXPECT_EQ(Slurp(dir.path / "cache" / "scrollglass" / "gl-probe"), "g display=:2\ng display=:1\n");
  auto folder = std::filesystem::status(dir.path / "cache" / "scrollglass").permissions();
  EXPECT_EQ(folder & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

TEST(ProbeCache, TheOldestAnswersMakeRoomAndNoKeyAddsALine) {
  TempDir dir;
  ProbeCache cache(dir.path / "gl-probe");
  for (int i = 0; i <= ProbeCache::kEntries; ++i)
    ASSERT_TRUE(cache.Keep("display=:" + std::to_string(i), true));
  EXPECT_EQ(cache.Find("display=:0"), std::nullopt);
  EXPECT_EQ(cache.Find("display=:1"), true);
  EXPECT_EQ(cache.Find("display=:" + std::to_string(ProbeCache::kEntries)), true);

  // A line end in a key is no way to a second line.
  TempDir other;
  ProbeCache one(other.path / "gl-probe");
  ASSERT_TRUE(one.Keep("display=:9\ng evil", true));
  EXPECT_EQ(one.Find("evil"), std::nullopt);
  EXPECT_EQ(one.Find("display=:9\ng evil"), true);
  EXPECT_EQ(Slurp(other.path / "gl-probe"), "s display=:9?g evil\n");
}

// A file not as the cache writes it is no answer, and the next answer kept
// replaces it whole.
TEST(ProbeCache, AFileNotItsOwnIsNoAnswer) {
  const std::string good = "s display=:1\n";
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"binary", std::string("\x00\xff\x01s display=:1\n", 16)},
      {"cut short", good + "g display=:2"},
      {"another answer letter", "x display=:1\n"},
      {"no blank after the letter", "sdisplay=:1\n"},
      {"too large", good + std::string(20000, 'g') + "\n"},
      {"a key too long", "s " + std::string(600, 'k') + "\n" + good},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("gl-probe", c.bytes);
    ProbeCache cache(dir.path / "gl-probe");
    EXPECT_EQ(cache.Find("display=:1"), std::nullopt);
    ASSERT_TRUE(cache.Keep("display=:3", false));
    EXPECT_EQ(Slurp(dir.path / "gl-probe"), "g display=:3\n");
  }
}

TEST(ProbeCache, ALinkOrAFolderInItsPlaceIsNotFollowed) {
  TempDir dir;
  dir.Write("elsewhere", "s display=:1\n");
  std::filesystem::create_symlink(dir.path / "elsewhere", dir.path / "gl-probe");
  ProbeCache linked(dir.path / "gl-probe");
  EXPECT_EQ(linked.Find("display=:1"), std::nullopt);
  ASSERT_TRUE(linked.Keep("display=:2", true));
  EXPECT_FALSE(std::filesystem::is_symlink(dir.path / "gl-probe"));
  EXPECT_EQ(Slurp(dir.path / "elsewhere"), "s display=:1\n");

  std::filesystem::create_directory(dir.path / "folder");
  ProbeCache folder(dir.path / "folder");
  EXPECT_EQ(folder.Find("display=:1"), std::nullopt);
  EXPECT_FALSE(folder.Keep("display=:1", true));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path / "folder"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path),
                          std::filesystem::directory_iterator()),
            3);  // no temporary file left beside them
}

}  // namespace
}  // namespace sg
