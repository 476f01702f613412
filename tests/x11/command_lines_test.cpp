// Command lines as a user types them, run by sg for a window on an X server
// of the test's own (ctest runs it through scripts/xvfb.sh): each with its
// words on standard error and its exit code, and a window mapped only for a
// run that has a file to show, seen in the server's own notices.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"

// Last: its macros (None, Status) would rename what the headers above declare.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;

// The windows the X server maps on its screen, from the root window's
// substructure notices.
class Mapped {
 public:
  Mapped() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);
  }
  ~Mapped() {
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }
  // How many were mapped since the last call.
  int Take() {
    XSync(display_, False);
    int count = 0;
    while (XPending(display_) > 0) {
      XEvent e;
      XNextEvent(display_, &e);
      count += e.type == MapNotify;
    }
    return count;
  }

 private:
  Display* display_;
};

TEST(CommandLines, EachSaysWhatItMeansAndOnlyARunWithAFileMapsAWindow) {
  if (!std::getenv("DISPLAY"))
    GTEST_SKIP() << "no X server (ctest runs this on Xvfb, if installed)";
  Mapped mapped;
  ASSERT_TRUE(mapped.ok()) << "cannot open the display";
  sg::TempDir t;
  const std::string art = sg::Slurp(SG_SOURCE_DIR "/demo/sgdemo.ans");
  fs::create_directory(t.path / "ART");
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    names.push_back(std::to_string(1000 + i).replace(0, 1, "F").append(".ANS"));
    t.Write(names.back(), art);
  }
  const std::vector<std::string> env = {
      "XDG_CACHE_HOME=" + (t.path / "cache").string(),
      "XDG_CONFIG_HOME=" + (t.path / "config").string(),
      "ASAN_OPTIONS=detect_leaks=0",  // the display libraries keep some to the end
  };

  const std::string sg = SG_BINARY_DIR "/host/sg";
  const std::vector<std::string> ends = {sg, "--keys=idle esc", "--max-frames=20000"};
  auto with = [](std::vector<std::string> words, const std::vector<std::string>& more) {
    words.insert(words.end(), more.begin(), more.end());
    return words;
  };
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int code;
    std::string err;  // a line holding this, and no other; or nothing at all
    std::string out;  // the program's console holds this
    bool window;
  };
  const Case kCases[] = {
      {"an expanded list of 2 names", with(ends, {names[0], names[1]}), 0,
       "the shell expanded the pattern into 2 names, of which the viewer shows only the first",
       "You have up to", true},
      {"an expanded list of 20 names", with({sg}, {names.begin(), names.begin() + 20}), 64,
       "sg: the shell expanded the pattern into 20 names, more than a DOS command line holds; "
       "quote the pattern so that the viewer finds the files itself: sg 'F0*.ANS'",
       "", false},
      {"an expanded list of 300 names", with({sg}, names), 64,
       "into 300 names, more than a DOS command line holds", "", false},
      {"a folder",
       {sg, "ART"},
       1,
       "sg: ART is a folder: try sg 'ART/*.*'",
       "Error: file not found",
       false},
      {"a missing file", {sg, "NONE.ANS"}, 1, "", "Error: file not found", false},
      {"an option after the file",
       {sg, "F000.ANS", "--as-made"},
       64,
       "host options come first: sg --as-made F000.ANS",
       "",
       false},
      {"-$1F quoted", with(ends, {"F000.ANS", "-$1F"}), 0, "", "You have up to", true},
      {"-$1F unquoted, as bash leaves it",
       {sg, "F000.ANS", "-F"},
       64,
       "an attribute is a number",
       "",
       false},
  };
  mapped.Take();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    sg::Ended ended = sg::RunToEnd(c.args, {.dir = t.path, .env = env});
    EXPECT_EQ(ended.code, c.code) << ended.err;
    if (c.err.empty()) {
      EXPECT_EQ(ended.err, "");
    } else {
      EXPECT_NE(ended.err.find(c.err), std::string::npos) << ended.err;
      EXPECT_EQ(ended.err.find('\n'), ended.err.size() - 1) << "one line: " << ended.err;
    }
    EXPECT_NE(ended.out.find(c.out), std::string::npos) << ended.out;
    if (ended.err.find("without a window") != std::string::npos) continue;
    EXPECT_EQ(mapped.Take() > 0, c.window);
  }
}

}  // namespace
