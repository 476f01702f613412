// The window under a virtual X server: keys sent by xdotool, the window's
// pixels taken with xwd. Skips where those tools are missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "png_image.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool HasTool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A file with something in it, or (a socket, say) just there.
bool WaitFor(const fs::path& path, std::chrono::milliseconds limit, bool any = false) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(50ms))
    if (fs::exists(path) && (any || fs::file_size(path) > 0)) return true;
  return false;
}

// The pixels of an xwd dump of a 24-bit window, as 0xRRGGBB.
bool ReadXwd(const std::string& bytes, int& width, int& height, std::vector<uint32_t>& rgb) {
  auto be32 = [&](size_t at) {
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
  };
  if (bytes.size() < 100) return false;
  uint32_t header = be32(0), bits = be32(11 * 4), line = be32(12 * 4), colours = be32(19 * 4);
  bool lsb_first = be32(7 * 4) == 0;
  width = int(be32(4 * 4));
  height = int(be32(5 * 4));
  size_t at = header + size_t(colours) * 12;
  if (bits != 32 || bytes.size() < at + size_t(line) * height) return false;
  rgb.clear();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      size_t p = at + size_t(y) * line + size_t(x) * 4;
      uint32_t v = lsb_first ? uint32_t(uint8_t(bytes[p])) | uint32_t(uint8_t(bytes[p + 1])) << 8 |
                                   uint32_t(uint8_t(bytes[p + 2])) << 16
                             : be32(p) & 0xFFFFFF;
      rgb.push_back(v & 0xFFFFFF);
    }
  return true;
}

class SgWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xwd"})
      if (!HasTool(tool)) GTEST_SKIP() << tool << " is not installed";
    dir_ = fs::temp_directory_path() / ("sg_window_test_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy_file(SG_SOURCE_DIR "/demo/sgdemo.ans", dir_ / "DEMO.ANS");
    // A display number of our own.
    for (display_ = 40 + ::getpid() % 50;; ++display_)
      if (!fs::exists("/tmp/.X" + std::to_string(display_) + "-lock")) break;
    Shell("Xvfb :" + std::to_string(display_) +
          " -screen 0 1024x768x24 >/dev/null 2>&1 & echo $! >" + (dir_ / "xvfb.pid").string());
    xvfb_pid_ = std::stoi(Slurp(dir_ / "xvfb.pid"));
    if (!WaitFor("/tmp/.X11-unix/X" + std::to_string(display_), 5000ms, true))
      GTEST_SKIP() << "Xvfb did not start";
  }
  void TearDown() override {
    if (xvfb_pid_ > 0) ::kill(xvfb_pid_, SIGTERM);
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  int Shell(const std::string& command) {
    return std::system(("cd '" + dir_.string() +
                        "' && export DISPLAY=:" + std::to_string(display_) + "; " + command)
                           .c_str());
  }

  fs::path dir_;
  int display_ = 0;
  int xvfb_pid_ = 0;
};

TEST_F(SgWindow, ShowsTheFramesAndTakesKeys) {
  // sg in the background; its exit code and output land in files. The
  // system's display libraries keep some memory to the end, which a leak
  // check would count against sg (the headless runs keep that check).
  Shell("( ASAN_OPTIONS=detect_leaks=0 '" SG_BINARY_DIR
        "/host/sg' --scale=1 '--keys=idle shot:rest.png' DEMO >out.txt "
        "2>err.txt; echo $? >code.txt ) &");
  ASSERT_TRUE(WaitFor(dir_ / "rest.png", 20s)) << Slurp(dir_ / "err.txt");
  if (Slurp(dir_ / "err.txt").find("without a window") != std::string::npos)
    GTEST_SKIP() << "sg was built without its window";
  std::this_thread::sleep_for(500ms);  // the window presents the frames after it
  ASSERT_EQ(Shell("xwd -id $(xdotool search --name Scrollglass | head -1) -out win.xwd"), 0);

  int width = 0, height = 0;
  std::vector<uint32_t> window;
  ASSERT_TRUE(ReadXwd(Slurp(dir_ / "win.xwd"), width, height, window));
  EXPECT_EQ(width, 720);
  EXPECT_EQ(height, 400);
  sg::PngImage rest;
  ASSERT_EQ(sg::ReadPng(dir_ / "rest.png", rest), "");
  EXPECT_TRUE(window == rest.rgb) << "the window shows the frame at rest";

  ASSERT_EQ(Shell("W=$(xdotool search --name Scrollglass | head -1); xdotool windowfocus --sync "
                  "$W; xdotool keydown Escape; sleep 0.3; xdotool keyup Escape"),
            0);
  ASSERT_TRUE(WaitFor(dir_ / "code.txt", 20s));
  EXPECT_EQ(Slurp(dir_ / "code.txt"), "0\n") << Slurp(dir_ / "err.txt");
  EXPECT_NE(Slurp(dir_ / "out.txt").find("Scrollglass V1.30 by "), std::string::npos);
}

}  // namespace
