// sg links no window libraries and finds its window program beside itself.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "temp_dir.h"

namespace sg {
namespace {

namespace fs = std::filesystem;

TEST(WindowLaunch, SgNeedsNoWindowLibraries) {
  TempDir dir;
  std::string command =
      "readelf -d '" SG_BINARY_DIR "/host/sg' > '" + (dir.path / "d").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string needed = Slurp(dir.path / "d");
  ASSERT_NE(needed.find("(NEEDED)"), std::string::npos) << needed;
  EXPECT_EQ(needed.find("SDL"), std::string::npos) << needed;
  EXPECT_EQ(needed.find("libX"), std::string::npos) << needed;
}

// An sg away from its window program says so and ends as without a window;
// headless it runs all the same.
TEST(WindowLaunch, WithoutItsWindowProgramSgSaysWhereItLooked) {
  if (!fs::exists(SG_BINARY_DIR "/libexec/scrollglass/sg-window"))
    GTEST_SKIP() << "sg is built without a window";
  TempDir dir;
  fs::create_directories(dir.path / "bin");
  fs::copy_file(SG_BINARY_DIR "/host/sg", dir.path / "bin" / "sg");
  std::string sg = (dir.path / "bin" / "sg").string();
  std::string err = (dir.path / "err").string();
  std::string window = "DISPLAY=:0 '" + sg + "' x.ans 2>'" + err + "'";
  int status = std::system(window.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 69);
  std::string message = Slurp(err);
  EXPECT_NE(message.find("sg: cannot start the window program " + dir.path.string() +
                         "/libexec/scrollglass/sg-window"),
            std::string::npos)
      << message;
  EXPECT_NE(message.find("--headless"), std::string::npos) << message;

  std::string headless = "'" + sg + "' --headless --version > '" + err + "'";
  ASSERT_EQ(std::system(headless.c_str()), 0);
  EXPECT_EQ(Slurp(err).rfind("sg ", 0), 0u);
}

}  // namespace
}  // namespace sg
