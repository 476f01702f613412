// The window on an X server of its own, which scripts/xvfb.sh starts for
// each test (ctest runs them through it): keys sent by xdotool, the window's
// pixels taken with xwd. Each wait is for a condition, within a limit; sg
// and the window manager are the test's own children, ended and reaped.
// Skips where there is no server or those tools are missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "make_archive.h"
#include "output/png_image.h"
#include "output/thumbnail.h"
#include "sauce_record.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sg::Slurp;

bool HasTool(const std::string& name) {
  return sg::RunToEnd({"sh", "-c", "command -v \"$0\" >/dev/null", name}).code == 0;
}

// Asks again every 50 ms until it holds or the limit has passed.
template <class Holds>
bool Eventually(Holds holds, std::chrono::milliseconds limit = 10s) {
  for (auto end = std::chrono::steady_clock::now() + limit;; std::this_thread::sleep_for(50ms)) {
    if (holds()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
  }
}

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB
};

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
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
      GTEST_SKIP() << "no X server (ctest runs these on Xvfb, if installed)";
    display_ = display;
    for (const char* tool : {"xdotool", "xwd"})
      if (!HasTool(tool)) GTEST_SKIP() << tool << " is not installed";
    fs::copy_file(SG_SOURCE_DIR "/demo/sgdemo.ans", dir_ / "DEMO.ANS");
  }
  void TearDown() override {
    sg_.Stop();
    wm_.Stop();
  }
  // A process of the test's in its folder, its output in NAME.out and
  // NAME.err there; killed when it goes.
  sg::Child Start(const std::string& name, const std::vector<std::string>& args,
                  const std::vector<std::string>& env) {
    return sg::Child(args, {.dir = dir_,
                            .env = env,
                            .out = {.file = dir_ / (name + ".out")},
                            .err = {.file = dir_ / (name + ".err")}});
  }
  // A tool run to its end in the test's folder, within its time.
  sg::Ended Tool(const std::vector<std::string>& args,
                 std::chrono::seconds limit = std::chrono::seconds(10)) {
    return sg::RunToEnd(args, {.dir = dir_, .limit = limit});
  }
  // What a tool prints, without its line ends.
  std::string Output(const std::vector<std::string>& args) {
    std::string out = Tool(args).out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // sg with a key script that takes a shot at rest, once its window shows
  // that shot. The system's display libraries keep some memory to the end,
  // which a leak check would count against sg (the headless runs keep that
  // check). What the window keeps is kept in the test's folder. Skips the
  // test when sg has no window.
  void StartAtRest(const std::string& art = "DEMO", bool as_made = false,
                   const std::vector<std::string>& options = {}) {
    fs::remove(dir_ / "rest.png");
    std::vector<std::string> args = {SG_BINARY_DIR "/host/sg", "--scale=1",
                                     "--keys=idle shot:rest.png", art};
    if (as_made) args.insert(args.begin() + 1, "--as-made");
    args.insert(args.begin() + 1, options.begin(), options.end());
    sg_ = Start("sg", args,
                {"ASAN_OPTIONS=detect_leaks=0", "XDG_CACHE_HOME=" + (dir_ / "cache").string(),
                 "XDG_CONFIG_HOME=" + (dir_ / "config").string()});
    ASSERT_TRUE(sg_.started());
    // The shot is whole once it reads.
    ASSERT_TRUE(Eventually(
        [&] { return sg::ReadPng(dir_ / "rest.png", rest_).empty() || !sg_.Running(); }, 20s));
    if (Slurp(dir_ / "sg.err").find("without a window") != std::string::npos)
      GTEST_SKIP() << "sg was built without its window";
    ASSERT_TRUE(sg_.Running()) << "sg ended, exit " << sg_.Wait().code << ": "
                               << Slurp(dir_ / "sg.out") << Slurp(dir_ / "sg.err");
    ASSERT_EQ(rest_.rgb.size(), 720u * 400u);
    ASSERT_TRUE(Eventually([&] {
      window_ = Output({"xdotool", "search", "--name", "Scrollglass"});
      window_ = window_.substr(0, window_.find('\n'));
      return !window_.empty();
    })) << "no window named Scrollglass";
    ASSERT_TRUE(Eventually([&] { return Window().rgb == rest_.rgb; }))
        << "the window shows the frame at rest";
  }
  // The window's pixels; none when xwd could not take them.
  Picture Window() {
    Picture p;
    sg::Ended xwd = Tool({"xwd", "-id", window_});
    if (xwd.code != 0 || !ReadXwd(xwd.out, p.width, p.height, p.rgb)) p = {};
    return p;
  }
  // Keys to the window, as xdotool names them, each held a moment.
  void Keys(const std::vector<std::string>& keys) {
    ASSERT_EQ(Tool({"xdotool", "windowfocus", "--sync", window_}).code, 0);
    std::vector<std::string> args = {"xdotool", "key", "--delay", "100"};
    args.insert(args.end(), keys.begin(), keys.end());
    ASSERT_EQ(Tool(args).code, 0);
  }
  void EndWithEsc() {
    // Esc goes to the window that has it: a focus that does not come in 10 s
    // is no failure of its own (the wait for sg's end below is the check).
    Tool({"timeout", "10", "xdotool", "windowfocus", "--sync", window_}, std::chrono::seconds(15));
    ASSERT_EQ(Tool({"xdotool", "keydown", "Escape", "sleep", "0.3", "keyup", "Escape"}).code, 0);
    ASSERT_TRUE(Eventually([&] { return !sg_.Running(); }, 20s)) << "sg runs on after Esc";
    EXPECT_EQ(sg_.Wait().code, 0) << Slurp(dir_ / "sg.err");
  }

  sg::TempDir temp_;
  const fs::path dir_ = temp_.path;
  std::string display_;
  sg::Child sg_, wm_;
  std::string window_;
  sg::PngImage rest_;
};

TEST_F(SgWindow, ShowsTheFramesAndTakesKeys) {
  ASSERT_NO_FATAL_FAILURE(StartAtRest());
  if (IsSkipped()) return;
  EndWithEsc();
  EXPECT_NE(Slurp(dir_ / "sg.out").find("Scrollglass V1.30 by "), std::string::npos);
  // What draws GL here (llvmpipe, on the processor) is kept for this server.
  std::string kept = Slurp(dir_ / "cache" / "scrollglass" / "gl-probe");
  EXPECT_EQ(kept.rfind("s video= display=" + display_ + "@", 0), 0u) << kept;
}

// The title names the file, and its SAUCE record where it has one.
TEST_F(SgWindow, TitleNamesWhatIsShown) {
  std::string record = "SAUCE00" + std::string("Sunrise").append(28, ' ') +
                       std::string("Ann").append(17, ' ') + std::string("Dawn").append(16, ' ');
  record.resize(128, '\0');
  std::ofstream(dir_ / "Sunrise.ans", std::ios::binary) << "\x1b[1;33mHello\x1a" << record;
  ASSERT_NO_FATAL_FAILURE(StartAtRest("SUNRISE.ANS"));
  if (IsSkipped()) return;
  EXPECT_EQ(Output({"xdotool", "getwindowname", window_}),
            "Sunrise by Ann / Dawn - Sunrise.ans - Scrollglass");
  EndWithEsc();
  ASSERT_NO_FATAL_FAILURE(StartAtRest());
  EXPECT_EQ(Output({"xdotool", "getwindowname", window_}), "DEMO.ANS - Scrollglass");
  EndWithEsc();
  // A file of a pack: its name in the pack, and the pack's.
  sg::WriteArchive(dir_ / "Pack.zip", sg::kZipDeflated,
                   {{"Sunrise Long.ans", Slurp(dir_ / "Sunrise.ans")}});
  ASSERT_NO_FATAL_FAILURE(StartAtRest("Pack.zip"));
  EXPECT_EQ(Output({"xdotool", "getwindowname", window_}),
            "Sunrise by Ann / Dawn - Sunrise Long.ans in Pack.zip - Scrollglass");
  EndWithEsc();
  // What a file asks of the PC, done or not.
  std::ofstream(dir_ / "ICE.ANS", std::ios::binary)
      << "\x1b[5;44mbright\n\x1a" << sg::SauceRecordBytes(0x01, 1, 1, "Ice");
  for (bool as_made : {false, true}) {
    ASSERT_NO_FATAL_FAILURE(StartAtRest("ICE.ANS", as_made));
    EXPECT_EQ(Output({"xdotool", "getwindowname", window_}),
              as_made ? "Ice - ICE.ANS (Unix line ends, iCE) - Scrollglass"
                      : "Ice - ICE.ANS (not as made: Unix line ends, iCE) - Scrollglass");
    EndWithEsc();
  }
}

// At rest no new frame comes; a resized window shows the last one again,
// centred at the largest whole scale that fits.
TEST_F(SgWindow, RepaintsTheFrameAtRestAfterAResize) {
  ASSERT_NO_FATAL_FAILURE(StartAtRest());
  if (IsSkipped()) return;
  struct Size {
    int width, height, scale;
  };
  for (Size size : {Size{800, 500, 1}, Size{1500, 850, 2}}) {
    SCOPED_TRACE(size.width);
    ASSERT_EQ(Tool({"xdotool", "windowmove", "--sync", window_, "0", "0", "windowsize", "--sync",
                    window_, std::to_string(size.width), std::to_string(size.height)})
                  .code,
              0);
    int left = (size.width - 720 * size.scale) / 2, top = (size.height - 400 * size.scale) / 2;
    // Pixels that are not the frame, scaled and centred on black.
    auto wrong = [&](const Picture& p) {
      int count = 0;
      for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
          int fx = (x - left) / size.scale, fy = (y - top) / size.scale;
          bool inside = x >= left && y >= top && fx < 720 && fy < 400;
          uint32_t want = inside ? rest_.rgb[size_t(fy) * 720 + size_t(fx)] : 0;
          count += p.rgb[size_t(y) * size_t(p.width) + size_t(x)] != want;
        }
      return count;
    };
    Picture last;
    EXPECT_TRUE(Eventually([&] {
      last = Window();
      return last.width == size.width && last.height == size.height && wrong(last) == 0;
    })) << last.width
        << " x " << last.height << ", " << wrong(last) << " pixels wrong";
  }
  EndWithEsc();
}

// Filled, the picture is the largest that fits, its dots repeated to a whole
// scale and smoothed down by area in linear light: as the outputs' own
// ScaleDown makes of the frame at rest repeated, within rounding. F10
// switches between that and whole scales, and the choice is kept for the
// next run, where --fill and --no-fill choose for that run alone.
TEST_F(SgWindow, FillsTheWindowAndKeepsTheChoice) {
  struct Size {
    int width, height;
  };
  auto resize = [&](Size size) {
    return Tool({"xdotool", "windowmove", "--sync", window_, "0", "0", "windowsize", "--sync",
                 window_, std::to_string(size.width), std::to_string(size.height)})
        .code;
  };
  // Pixels of the window that are not the picture placed at x, y (black
  // around), or differ from it by more than one in a component.
  auto wrong = [](const Picture& p, const sg::RgbImage& picture, int x0, int y0) {
    int count = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const uint32_t got = p.rgb[std::size_t(y) * std::size_t(p.width) + std::size_t(x)];
        const int px = x - x0, py = y - y0;
        if (px < 0 || py < 0 || px >= picture.width || py >= picture.height) {
          count += got != 0;
          continue;
        }
        const uint8_t* want =
            &picture.pixels[(std::size_t(py) * std::size_t(picture.width) + std::size_t(px)) * 3];
        for (int k = 0; k < 3; ++k)
          count += std::abs(int(got >> (16 - 8 * k) & 0xFF) - want[k]) > 1;
      }
    return count;
  };
  // The frame at rest with its dots repeated, then scaled down.
  auto filled = [&](int scale, int width, int height) {
    sg::IndexedImage frame{720 * scale, 400 * scale, {}, {}};
    for (std::size_t i = 0; i < rest_.palette.size() && i < frame.palette.size(); ++i)
      frame.palette[i] = uint8_t(rest_.palette[i] >> 2);
    for (int y = 0; y < frame.height; ++y)
      for (int x = 0; x < frame.width; ++x)
        frame.pixels.push_back(
            rest_.indexes[std::size_t(y / scale) * 720 + std::size_t(x / scale)]);
    return sg::ScaleDown(frame, width, height);
  };
  auto shows = [&](const sg::RgbImage& picture, int x, int y, const char* what) {
    Picture last;
    EXPECT_TRUE(Eventually([&] {
      last = Window();
      return last.width == 1366 && last.height == 768 && wrong(last, picture, x, y) == 0;
    })) << what
        << ": " << last.width << " x " << last.height << ", " << wrong(last, picture, x, y)
        << " pixels wrong";
  };

  ASSERT_NO_FATAL_FAILURE(StartAtRest());
  if (IsSkipped()) return;
  ASSERT_FALSE(rest_.indexes.empty()) << "a shot keeps the frame's palette";
  const sg::RgbImage whole = filled(1, 720, 400), fill = filled(2, 1366, 759);
  ASSERT_EQ(resize({1366, 768}), 0);
  shows(whole, 323, 184, "at first the largest whole scale");
  Keys({"F10"});
  shows(fill, 0, 4, "F10: 1366 x 759, the largest that fits");
  EXPECT_EQ(Slurp(dir_ / "config" / "scrollglass" / "window"), "fill=yes\n");
  Keys({"F10"});
  shows(whole, 323, 184, "F10 again: whole scales");
  Keys({"F10"});
  EndWithEsc();

  const struct {
    std::vector<std::string> options;
    bool fills;
  } kRuns[] = {{{}, true}, {{"--no-fill"}, false}, {{"--fill"}, true}};
  for (const auto& run : kRuns) {
    SCOPED_TRACE(::testing::PrintToString(run.options));
    if (run.options.size() == 1 && run.options[0] == "--fill")
      temp_.Write("config/scrollglass/window", "fill=no\n");
    ASSERT_NO_FATAL_FAILURE(StartAtRest("DEMO", false, run.options));
    ASSERT_EQ(resize({1366, 768}), 0);
    if (run.fills)
      shows(fill, 0, 4, "filled");
    else
      shows(whole, 323, 184, "whole");
    EndWithEsc();
  }
  EXPECT_EQ(Slurp(dir_ / "config" / "scrollglass" / "window"), "fill=no\n")
      << "an option is for its run alone";
}

// F11 and Alt+Enter switch fullscreen; the program never sees them (Enter on
// the only file would end the viewer). Main-keyboard - and = step the
// brightness as the keypad's keys do. The wheel scrolls down and back.
TEST_F(SgWindow, WindowKeysBrightnessAndWheel) {
  // Fullscreen is the window manager's to grant; openbox runs its start-up
  // command once it manages the screen.
  bool wm = HasTool("openbox");
  if (wm) {
    wm_ = Start("wm", {"openbox", "--startup", "touch '" + (dir_ / "wm.ready").string() + "'"}, {});
    ASSERT_TRUE(Eventually([&] { return fs::exists(dir_ / "wm.ready") || !wm_.Running(); }));
    ASSERT_TRUE(wm_.Running()) << Slurp(dir_ / "wm.err");
  }
  ASSERT_NO_FATAL_FAILURE(StartAtRest());
  if (IsSkipped()) return;
  if (wm) {
    Keys({"F11"});
    EXPECT_TRUE(Eventually([&] { return Window().width == 1600; })) << "F11: fullscreen";
    Keys({"alt+Return"});
    EXPECT_TRUE(Eventually([&] { return Window().width == 720; }))
        << "Alt+Enter: back in the window";
    EXPECT_TRUE(sg_.Running()) << "the program saw Enter";
  }

  uint32_t brightest_rest = 0;
  for (uint32_t p : rest_.rgb) brightest_rest = std::max(brightest_rest, p & 0xFF);
  Keys({"minus", "minus"});
  EXPECT_TRUE(Eventually([&] {
    Picture p = Window();
    uint32_t brightest = 0;
    for (uint32_t v : p.rgb) brightest = std::max(brightest, v & 0xFF);
    return p.width == 720 && brightest < brightest_rest;
  })) << "minus dims";
  Keys({"equal", "plus"});
  EXPECT_TRUE(Eventually([&] { return Window().rgb == rest_.rgb; })) << "= and + brighten again";

  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window_, "100", "100", "click", "5"}).code,
            0);
  auto shift = [&] {
    Picture p = Window();
    return p.width == 720 && p.height == 400 ? ShiftOf(p.rgb, rest_.rgb) : -1;
  };
  EXPECT_TRUE(Eventually([&] {
    int down = shift();
    return down > 0 && down < 100;
  })) << "a notch of the wheel scrolls down, less than 100 scan lines";
  ASSERT_EQ(Tool({"xdotool", "click", "--repeat", "3", "--delay", "300", "4"}).code, 0);
  EXPECT_TRUE(Eventually([&] { return shift() == 0; })) << "and back up to the top";
  EXPECT_TRUE(sg_.Running());
  EndWithEsc();
}

// Ending during the fade to the next file: a signal, or an Esc tap, is
// not lost while the program does not look at its keys.
TEST_F(SgWindow, EndingDuringAFadeEnds) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;  // after Right, while the fade runs
    int signal_number;
    int code;
  };
  const Case kCases[] = {
      {"SIGTERM", {}, SIGTERM, 128 + SIGTERM},
      {"an Esc tap", {"keydown", "Escape", "keyup", "Escape"}, 0, 0},
  };
  fs::copy_file(dir_ / "DEMO.ANS", dir_ / "DEMO2.ANS");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(StartAtRest("*.ANS"));
    if (IsSkipped()) return;
    ASSERT_EQ(Tool({"xdotool", "windowfocus", "--sync", window_}).code, 0);
    std::vector<std::string> keys = {"xdotool", "key", "Right"};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    ASSERT_EQ(Tool(keys).code, 0);
    if (c.signal_number != 0) sg_.Signal(c.signal_number);
    ASSERT_TRUE(Eventually([&] { return !sg_.Running(); }, 20s)) << "sg runs on";
    EXPECT_EQ(sg_.Wait().code, c.code) << Slurp(dir_ / "sg.err");
    EXPECT_EQ(Slurp(dir_ / "sg.err").find("did not end"), std::string::npos);
  }
}

// The X server killed under the window: a message and the code of its own,
// not Xlib's message and the code of a start-up failure. On a server of the
// test's own, which it kills.
TEST_F(SgWindow, ALostDisplayEndsWithItsOwnCode) {
  if (!HasTool("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  const std::string script = R"(set -u
source ")" SG_SOURCE_DIR R"(/scripts/xvfb.sh"
start_xvfb . 800x600 || { echo noserver >code; exit 0; }
ASAN_OPTIONS=detect_leaks=0 ")" SG_BINARY_DIR R"(/host/sg" --scale=1 DEMO.ANS >lost.out 2>lost.err &
sg=$!
for _ in $(seq 200); do xdotool search --name Scrollglass >/dev/null 2>&1 && break; sleep 0.1; done
kill -KILL "$xvfb"
wait "$xvfb" 2>/dev/null
timeout 20 tail --pid="$sg" -f /dev/null
kill -KILL "$sg" 2>/dev/null
wait "$sg"; echo $? >code
)";
  temp_.Write("lost.sh", script);
  sg::Ended lost = Tool({"bash", "lost.sh"}, std::chrono::seconds(60));
  ASSERT_EQ(lost.code, 0) << lost.out << lost.err;
  const std::string code = Slurp(dir_ / "code");
  if (code == "noserver\n") GTEST_SKIP() << "no X server of the test's own";
  EXPECT_EQ(code, "74\n") << Slurp(dir_ / "lost.err");
  EXPECT_EQ(Slurp(dir_ / "lost.err"),
            "sg: the display was lost (its X server went away); the run ends\n");
}

}  // namespace
