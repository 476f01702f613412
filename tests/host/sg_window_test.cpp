// The window under a virtual X server: keys sent by xdotool, the window's
// pixels taken with xwd. Skips where those tools are missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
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

// Rows of pixels of `window` that show `frame` from scan line `shift` on:
// the scan line at the window's top, or -1 when it shows none of the frame.
int ShiftOf(const std::vector<uint32_t>& window, const std::vector<uint32_t>& frame) {
  const int w = 720, h = 400;
  for (int shift = 0; shift < h - 100; ++shift) {
    bool same = true;
    for (int y = 0; y + shift < h && same; ++y)
      same = std::equal(window.begin() + y * w, window.begin() + (y + 1) * w,
                        frame.begin() + (y + shift) * w);
    if (same) return shift;
  }
  return -1;
}

class SgWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xwd"})
      if (!HasTool(tool)) GTEST_SKIP() << tool << " is not installed";
    dir_ = fs::temp_directory_path() /
           ("sg_window_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy_file(SG_SOURCE_DIR "/demo/sgdemo.ans", dir_ / "DEMO.ANS");
    // The server picks a free display and names it on descriptor 3.
    std::system(("cd '" + dir_.string() +
                 "' && { Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>display.txt "
                 ">/dev/null 2>&1 & echo $! >xvfb.pid; }")
                    .c_str());
    xvfb_pid_ = std::stoi(Slurp(dir_ / "xvfb.pid"));
    if (!WaitFor(dir_ / "display.txt", 5000ms)) GTEST_SKIP() << "Xvfb did not start";
    std::this_thread::sleep_for(100ms);  // the number and its line end
    display_ = std::stoi(Slurp(dir_ / "display.txt"));
    // A loaded machine may take a moment before the server takes clients;
    // sg would then find no display and fall back on none.
    bool answers = false;
    for (int tries = 0; tries < 50 && !answers; ++tries) {
      answers = Shell("xdotool getdisplaygeometry >/dev/null 2>&1") == 0;
      if (!answers) std::this_thread::sleep_for(100ms);
    }
    if (!answers) GTEST_SKIP() << "Xvfb on :" << display_ << " takes no clients";
  }
  void TearDown() override {
    if (fs::exists(dir_ / "sg.pid") && Running())
      ::kill(std::stoi(Slurp(dir_ / "sg.pid")), SIGKILL);
    if (wm_pid_ > 0) ::kill(wm_pid_, SIGTERM);
    if (xvfb_pid_ > 0) ::kill(xvfb_pid_, SIGTERM);
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  int Shell(const std::string& command) {
    return std::system(("cd '" + dir_.string() +
                        "' && export DISPLAY=:" + std::to_string(display_) + " XDG_CACHE_HOME='" +
                        dir_.string() + "/cache'; " + command)
                           .c_str());
  }
  std::string Output(const std::string& command) {
    Shell(command + " >output.txt 2>&1");
    std::string out = Slurp(dir_ / "output.txt");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  // sg in the background with a key script that takes a shot at rest; its
  // exit code and output land in files. The system's display libraries keep
  // some memory to the end, which a leak check would count against sg (the
  // headless runs keep that check). False (and the test skipped) when sg has
  // no window.
  bool StartAtRest(const std::string& art = "DEMO") {
    fs::remove(dir_ / "rest.png");
    fs::remove(dir_ / "code.txt");
    Shell("( ASAN_OPTIONS=detect_leaks=0 '" SG_BINARY_DIR
          "/host/sg' --scale=1 '--keys=idle shot:rest.png' " +
          art + " >out.txt 2>err.txt & echo $! >sg.pid; wait $!; echo $? >code.txt ) &");
    EXPECT_TRUE(WaitFor(dir_ / "rest.png", 20s)) << Slurp(dir_ / "err.txt");
    if (Slurp(dir_ / "err.txt").find("without a window") != std::string::npos) return false;
    std::this_thread::sleep_for(500ms);  // the window presents the frames after it
    EXPECT_EQ(sg::ReadPng(dir_ / "rest.png", rest_), "");
    window_ = Output("xdotool search --name Scrollglass | head -1");
    return true;
  }
  // The window's pixels, as 0xRRGGBB; its size in width and height.
  std::vector<uint32_t> Pixels(int& width, int& height) {
    std::vector<uint32_t> rgb;
    EXPECT_EQ(Shell("xwd -id " + window_ + " -out win.xwd"), 0);
    EXPECT_TRUE(ReadXwd(Slurp(dir_ / "win.xwd"), width, height, rgb));
    return rgb;
  }
  std::vector<uint32_t> Pixels() {
    int width = 0, height = 0;
    auto rgb = Pixels(width, height);
    EXPECT_EQ(width, 720);
    EXPECT_EQ(height, 400);
    return rgb;
  }
  // Keys to the window, as xdotool names them, each held a moment.
  void Keys(const std::string& keys) {
    ASSERT_EQ(
        Shell("xdotool windowfocus --sync " + window_ + " && xdotool key --delay 100 " + keys), 0);
    std::this_thread::sleep_for(600ms);
  }
  bool Running() { return !fs::exists(dir_ / "code.txt"); }
  void EndWithEsc() {
    ASSERT_EQ(Shell("xdotool windowfocus --sync " + window_ +
                    "; xdotool keydown Escape; sleep 0.3; xdotool keyup Escape"),
              0);
    ASSERT_TRUE(WaitFor(dir_ / "code.txt", 20s));
    EXPECT_EQ(Slurp(dir_ / "code.txt"), "0\n") << Slurp(dir_ / "err.txt");
  }

  fs::path dir_;
  int display_ = 0;
  int xvfb_pid_ = 0;
  int wm_pid_ = 0;
  std::string window_;
  sg::PngImage rest_;
};

TEST_F(SgWindow, ShowsTheFramesAndTakesKeys) {
  if (!StartAtRest()) GTEST_SKIP() << "sg was built without its window";
  EXPECT_TRUE(Pixels() == rest_.rgb) << "the window shows the frame at rest";
  EndWithEsc();
  EXPECT_NE(Slurp(dir_ / "out.txt").find("Scrollglass V1.30 by "), std::string::npos);
  // What draws GL here (llvmpipe, on the processor) is kept for this server.
  std::string kept = Slurp(dir_ / "cache" / "scrollglass" / "gl-probe");
  EXPECT_EQ(kept.rfind("s video= display=:" + std::to_string(display_) + "@", 0), 0u) << kept;
}

// The title names the file, and its SAUCE record where it has one.
TEST_F(SgWindow, TitleNamesWhatIsShown) {
  std::string record = "SAUCE00" + std::string("Sunrise").append(28, ' ') +
                       std::string("Ann").append(17, ' ') + std::string("Dawn").append(16, ' ');
  record.resize(128, '\0');
  std::ofstream(dir_ / "Sunrise.ans", std::ios::binary) << "\x1b[1;33mHello\x1a" << record;
  if (!StartAtRest("SUNRISE.ANS")) GTEST_SKIP() << "sg was built without its window";
  EXPECT_EQ(Output("xdotool getwindowname " + window_),
            "Sunrise by Ann / Dawn - Sunrise.ans - Scrollglass");
  EndWithEsc();
  if (!StartAtRest()) GTEST_SKIP();
  EXPECT_EQ(Output("xdotool getwindowname " + window_), "DEMO.ANS - Scrollglass");
  EndWithEsc();
}

// At rest no new frame comes; a resized window shows the last one again,
// centred at the largest whole scale that fits.
TEST_F(SgWindow, RepaintsTheFrameAtRestAfterAResize) {
  if (!StartAtRest()) GTEST_SKIP() << "sg was built without its window";
  struct Size {
    int width, height, scale;
  };
  for (Size size : {Size{800, 500, 1}, Size{1500, 850, 2}}) {
    SCOPED_TRACE(size.width);
    ASSERT_EQ(Shell("xdotool windowmove --sync " + window_ + " 0 0 windowsize --sync " + window_ +
                    " " + std::to_string(size.width) + " " + std::to_string(size.height)),
              0);
    std::this_thread::sleep_for(500ms);
    int width = 0, height = 0;
    auto rgb = Pixels(width, height);
    ASSERT_EQ(width, size.width);
    ASSERT_EQ(height, size.height);
    int left = (width - 720 * size.scale) / 2, top = (height - 400 * size.scale) / 2;
    int wrong = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        int fx = (x - left) / size.scale, fy = (y - top) / size.scale;
        bool inside = x >= left && y >= top && fx < 720 && fy < 400;
        uint32_t want = inside ? rest_.rgb[size_t(fy) * 720 + fx] : 0;
        wrong += rgb[size_t(y) * width + x] != want;
      }
    EXPECT_EQ(wrong, 0) << "pixels that are not the frame, scaled and centred on black";
  }
  EndWithEsc();
}

// F11 and Alt+Enter switch fullscreen; the program never sees them (Enter on
// the only file would end the viewer). Main-keyboard - and = step the
// brightness as the keypad's keys do. The wheel scrolls down and back.
TEST_F(SgWindow, WindowKeysBrightnessAndWheel) {
  // Fullscreen is the window manager's to grant.
  bool wm = HasTool("openbox");
  if (wm) {
    Shell("openbox >/dev/null 2>&1 & echo $! >wm.pid");
    wm_pid_ = std::stoi(Slurp(dir_ / "wm.pid"));
    std::this_thread::sleep_for(1s);
  }
  if (!StartAtRest()) GTEST_SKIP() << "sg was built without its window";
  int width = 0, height = 0;
  if (wm) {
    Keys("F11");
    Pixels(width, height);
    EXPECT_EQ(width, 1600) << "F11: fullscreen";
    Keys("alt+Return");
    Pixels(width, height);
    EXPECT_EQ(width, 720) << "Alt+Enter: back in the window";
    EXPECT_TRUE(Running()) << "the program saw Enter";
  }

  Keys("minus minus");
  auto dim = Pixels();
  uint32_t brightest_rest = 0, brightest_dim = 0;
  for (size_t i = 0; i < dim.size(); ++i) {
    brightest_rest = std::max(brightest_rest, rest_.rgb[i] & 0xFF);
    brightest_dim = std::max(brightest_dim, dim[i] & 0xFF);
  }
  EXPECT_LT(brightest_dim, brightest_rest) << "minus dims";
  Keys("equal plus");
  EXPECT_TRUE(Pixels() == rest_.rgb) << "= and + brighten again";

  ASSERT_EQ(Shell("xdotool mousemove --window " + window_ + " 100 100 click 5"), 0);
  std::this_thread::sleep_for(1s);
  int down = ShiftOf(Pixels(), rest_.rgb);
  EXPECT_GT(down, 0) << "a notch of the wheel scrolls down";
  EXPECT_LT(down, 100);
  ASSERT_EQ(Shell("xdotool click --repeat 3 --delay 300 4"), 0);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(ShiftOf(Pixels(), rest_.rgb), 0) << "and back up to the top";
  EXPECT_TRUE(Running());
  EndWithEsc();
}

}  // namespace
