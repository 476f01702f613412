// Outputs replaced whole: the name the new file takes beside its
// destination, and what the file that takes the old one's place keeps.
#include "output/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace sg {
namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Every name up to the folder's limit is written, its new file's name cut
// short to fit beside it; a longer one is refused as the folder refuses it.
TEST(OutputFile, NamesUpToTheFoldersLimit) {
  TempDir dir;
  const long limit = ::pathconf(dir.path.c_str(), _PC_NAME_MAX);
  ASSERT_GT(limit, 16);
  const std::vector<uint8_t> bytes = {'p', 'n', 'g'};
  for (long length : {5L, 100L, limit - 8, limit - 7, limit - 1, limit}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(size_t(length - 4), 'n') + ".png";
    const fs::path to = dir.path / name;
    {
      OutputFile out(to);
      ASSERT_NE(out.stream(), nullptr) << out.error();
      const std::vector<std::string> during = Names(dir.path);
      ASSERT_EQ(during.size(), 1u);
      EXPECT_LE(during[0].size(), size_t(limit));
      EXPECT_EQ(during[0].substr(0, 2), ".n") << "hidden, named after it";
      ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out.stream()), bytes.size());
      ASSERT_TRUE(out.Commit()) << out.error();
    }
    EXPECT_EQ(Names(dir.path), std::vector<std::string>{name});
    EXPECT_EQ(Slurp(to), "png");
    fs::remove(to);
  }
  std::string error;
  EXPECT_FALSE(WriteOutput(dir.path / std::string(size_t(limit + 1), 'n'), bytes, &error));
  EXPECT_EQ(error, "file name too long");
  EXPECT_TRUE(Names(dir.path).empty());
}

// The file that takes the old one's place has its permissions; a new one
// has those the umask leaves.
TEST(OutputFile, AReplacedFileKeepsItsPermissions) {
  TempDir dir;
  const std::vector<uint8_t> bytes = {'n', 'e', 'w'};
  for (mode_t mode : {0600, 0640, 0604, 0755, 0444}) {
    SCOPED_TRACE(testing::Message() << std::oct << mode);
    const fs::path to = dir.path / "out.png";
    dir.Write("out.png", "old");
    ASSERT_EQ(::chmod(to.c_str(), mode), 0);
    std::string error;
    ASSERT_TRUE(WriteOutput(to, bytes, &error)) << error;
    EXPECT_EQ(Slurp(to), "new");
    EXPECT_EQ(ModeOf(to), mode);
    fs::remove(to);
  }
  const mode_t mask = ::umask(027);
  std::string error;
  EXPECT_TRUE(WriteOutput(dir.path / "fresh.png", bytes, &error)) << error;
  ::umask(mask);
  EXPECT_EQ(ModeOf(dir.path / "fresh.png"), mode_t(0640));
}

}  // namespace
}  // namespace sg
