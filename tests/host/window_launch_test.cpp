// sg links no window libraries and finds its window program beside itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "child_process.h"
#include "temp_dir.h"

namespace sg {
namespace {

namespace fs = std::filesystem;

TEST(WindowLaunch, SgNeedsNoWindowLibraries) {
  Ended readelf = RunToEnd({"readelf", "-d", SG_BINARY_DIR "/host/sg"});
  ASSERT_EQ(readelf.code, 0) << readelf.err;
  const std::string& needed = readelf.out;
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
  Ended window = RunToEnd({sg, "x.ans"}, {.env = {"DISPLAY=:0"}});
  EXPECT_EQ(window.code, 69);
  const std::string& message = window.err;
  EXPECT_NE(message.find("sg: cannot start the window program " + dir.path.string() +
                         "/libexec/scrollglass/sg-window"),
            std::string::npos)
      << message;
  EXPECT_NE(message.find("--headless"), std::string::npos) << message;

  Ended headless = RunToEnd({sg, "--headless", "--version"});
  ASSERT_EQ(headless.code, 0);
  EXPECT_EQ(headless.out.rfind("sg ", 0), 0u);
}

}  // namespace
}  // namespace sg
