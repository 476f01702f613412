// The file loop and the shut-down, run whole on the headless machine with
// keys played from a script.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "display/transitions.h"
#include "display/vga.h"
#include "document/document.h"
#include "driver/driver.h"
#include "driver_harness.h"
#include "input/key_state.h"
#include "input/scroll_control.h"
#include "key_script.h"
#include "output/png_image.h"
#include "pc/vga/frame.h"
#include "runtime/dos.h"

namespace sg::driver_test {
namespace {

// Plays a script and notes, from the program's own variables, which file is
// shown whenever the program waits for a key, and what every frame showed.
class Recorder : public ScriptPlayer {
 public:
  struct Seen {
    int16_t file;
    uint8_t max_scan_line;  // as latched for the frame
    uint8_t right_held, enter_held;
  };

  explicit Recorder(std::string_view script)
      : ScriptPlayer(TestScript(script), {.messages = &std::cerr}) {}

  void OnFrame(Machine& m, int64_t number) override {
    frames.push_back(
        {FileIndex, m.vga().latched_maximum_scan_line(), KeyDown[kKeyRight], KeyDown[kKeyEnter]});
    ScriptPlayer::OnFrame(m, number);
  }
  void OnIdle(Machine& m) override {
    if (visits.empty() || visits.back() != FileIndex) visits.push_back(FileIndex);
    highest_pos = std::max(highest_pos, ScrollPos);
    ScriptPlayer::OnIdle(m);
  }

  std::vector<int> visits;  // files in the order they were shown
  std::vector<Seen> frames;
  int32_t highest_pos = 0;
};

int RunViewer(Machine& m, Recorder& recorder) {
  m.SetObserver(&recorder);
  recorder.Start(m);
  int code = m.Run(ViewerMain);
  m.SetObserver(nullptr);
  return code;
}

// Art of `rows` rows, each starting with its tag and row number; the last
// row has no line end, so the status row comes right below it.
std::string TallArt(char tag, int rows) {
  std::string art;
  for (int r = 0; r < rows; ++r)
    art += (r ? "\r\n" : "") + std::string(1, tag) + std::to_string(1000 + r).substr(1);
  return art;
}

// The document row that screen row `row` shows at rest.
std::string ShownRow(Machine& m, int row) {
  return RowText(m, m.vga().crtc().start_address() / 80 + row);
}

struct NavigationCase {
  const char* name;
  int files;
  const char* script;
  std::vector<int> visits;
};

TEST(FileLoop, NavigationKeys) {
  const NavigationCase kCases[] = {
      {"one file: Left and Right do nothing, Enter ends",
       1,
       "idle 2 left idle 2 right idle +enter idle -enter",
       {1}},
      {"one file: Esc ends", 1, "idle 2 right idle 2 esc", {1}},
      {"three files",
       3,
       "idle 2 left idle "           // Left on the first does nothing
       "+left +enter idle -left "    // Left with Enter on the first goes on
       "idle -enter idle "           // ...once every key is up
       "2 right idle 2 right idle "  // Right on the last does nothing
       "2 left idle 2 right idle "   // Left on the last goes back
       "+enter idle -enter",         // Enter on the last ends once released
       {1, 2, 3, 2, 3}},
      {"Left wins over Right and Enter past the first",
       3,
       "idle 2 right idle +enter +right +left idle -enter -right -left idle 2 esc",
       {1, 2, 1}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    for (int i = 1; i <= c.files; ++i) {
      const std::string number = std::to_string(i);
      folder.Write("F" + number + ".ANS", "file");
    }
    Machine m({.ems_pages = 8, .command_tail = "F?", .directory = folder.path});
    Recorder recorder(c.script);
    EXPECT_EQ(RunViewer(m, recorder), 0);
    EXPECT_TRUE(recorder.used_up());
    // Each file by the digit of its name, whatever the search order.
    std::vector<int> shown;
    for (int v : recorder.visits) shown.push_back(FileNames[v][1] - '0');
    EXPECT_EQ(shown, c.visits);
  }
}

// Holding a key moves one file only, and only once it is released: until
// then the file on screen stays open.
TEST(FileLoop, HeldKeysMoveOneFileOnRelease) {
  for (const char* key : {"right", "enter"}) {
    SCOPED_TRACE(key);
    TempDir folder;
    for (const char* name : {"A.ANS", "B.ANS", "C.ANS"}) folder.Write(name, "x");
    Machine m({.ems_pages = 8, .command_tail = "*", .directory = folder.path});
    Recorder recorder("idle +" + std::string(key) + " 200 -" + key + " idle 2 esc");
    EXPECT_EQ(RunViewer(m, recorder), 0);
    EXPECT_EQ(recorder.visits, (std::vector<int>{1, 2}));
    int held = 0;
    for (const auto& f : recorder.frames) {
      if (!(std::string(key) == "right" ? f.right_held : f.enter_held)) continue;
      ++held;
      EXPECT_EQ(f.file, 1);
      EXPECT_EQ(f.max_scan_line, 0x0F);
    }
    EXPECT_GE(held, 190);
  }
}

// Esc ends the program at once, while it is still held.
TEST(FileLoop, EscEndsWhileHeld) {
  TempDir folder;
  folder.Write("A.ANS", "x");
  folder.Write("B.ANS", "x");
  Machine m({.ems_pages = 8, .command_tail = "*", .directory = folder.path});
  Recorder recorder("idle +esc");
  EXPECT_EQ(RunViewer(m, recorder), 0);
  EXPECT_EQ(recorder.visits, (std::vector<int>{1}));
}

// MaxScroll from the rows of the picture and its status row.
TEST(FileLoop, MaxScrollKeepsTheStatusRowOnTheBottomLine) {
  struct Case {
    int art_rows;
    uint16_t ems_pages;
    int32_t max_line, max_scroll;
  };
  const Case kCases[] = {
      {3, 8, 25, 0},
      {24, 8, 25, 0},
      {130, 8, 131, 1696},
      // The status row on the last row the pages hold, and one moved up to it
      // from below them: the view still reaches it, and only pages of the
      // allocation are mapped.
      {99, 1, 100, 1200},
      {300, 1, 100, 1200},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.art_rows);
    TempDir folder;
    folder.Write("TALL.ANS", TallArt('T', c.art_rows));
    Machine m({.ems_pages = c.ems_pages, .command_tail = "TALL", .directory = folder.path});
    m.ems().SetCallLog(true);
    struct AtRest : Recorder {
      using Recorder::Recorder;
      std::string bottom;  // the bottom screen row, the last time the view rested
      void OnIdle(Machine& m) override {
        bottom = ShownRow(m, 24);
        Recorder::OnIdle(m);
      }
    } at_rest("idle +pgdn 300 -pgdn idle 5 esc");
    EXPECT_EQ(RunViewer(m, at_rest), 0);
    EXPECT_EQ(MaxLine, c.max_line);
    EXPECT_EQ(MaxScroll, c.max_scroll);
    EXPECT_EQ(at_rest.highest_pos, c.max_scroll);
    // The status row names the file.
    EXPECT_NE(at_rest.bottom.find("TALL.ANS"), std::string::npos) << at_rest.bottom;
    for (const auto& call : m.ems().call_log()) {
      if (call.function == 0x44) {
        EXPECT_LT(call.bx, c.ems_pages) << "a page outside the allocation";
      }
    }
  }
}

// Names found through a pattern with a directory are opened in it.
TEST(FileLoop, OpensTheFoundNamesInThePatternsDirectory) {
  for (const char* pattern : {"ART\\*", "ART/D*", "./ART/*.*"}) {
    SCOPED_TRACE(pattern);
    TempDir folder;
    folder.Write("ART/DEEP.ANS", "Deep art");
    folder.Write("DEEP.ANS", "Shallow art");
    Machine m({.ems_pages = 8, .command_tail = pattern, .directory = folder.path});
    struct Watch : Recorder {
      using Recorder::Recorder;
      std::string top;
      void OnIdle(Machine& m) override {
        top = ShownRow(m, 0);
        Recorder::OnIdle(m);
      }
    } watch("idle 2 esc");
    EXPECT_EQ(RunViewer(m, watch), 0);
    EXPECT_EQ(watch.top, "Deep art");
    EXPECT_STREQ(FileNames[1], "DEEP.ANS");
  }
}

// A file left far down hands over a clean top: the next picture opens on
// its own rows 0 to 24, whatever block and half the previous one left.
TEST(FileLoop, NextPictureOpensAtItsTop) {
  TempDir folder;
  folder.Write("A.ANS", TallArt('A', 300));
  folder.Write("B.ANS", TallArt('B', 300));
  Machine m({.ems_pages = 8, .command_tail = "?", .directory = folder.path});
  struct Watch : Recorder {
    using Recorder::Recorder;
    int32_t left_at = -1;
    std::vector<std::string> top_of_next;
    void OnIdle(Machine& m) override {
      if (FileIndex == 1 && ScrollPos > 0) left_at = ScrollPos;
      if (FileIndex == 2 && top_of_next.empty())
        for (int row = 0; row < 25; ++row) top_of_next.push_back(ShownRow(m, row));
      Recorder::OnIdle(m);
    }
  } watch("idle +down 200 -down idle 2 right idle 2 esc");
  EXPECT_EQ(RunViewer(m, watch), 0);
  ASSERT_GE(watch.left_at / 16, 100);
  ASSERT_LE(watch.left_at / 16, 149);
  ASSERT_EQ(watch.top_of_next.size(), 25u);
  std::string first = FileNames[1][0] == 'A' ? "B" : "A";
  for (int row = 0; row < 25; ++row)
    EXPECT_EQ(watch.top_of_next[row], first + std::to_string(1000 + row).substr(1)) << row;
}

// At rest the screen shows exactly the rows of the picture, as sg-render
// draws them, from ScrollPos on.
TEST(FileLoop, AtRestTheFrameIsTheWindowOfTheRenderedPicture) {
  std::filesystem::path tool = std::filesystem::path(SG_BINARY_DIR) / "host" / "sg-render";
  ASSERT_TRUE(std::filesystem::exists(tool)) << tool;
  TempDir folder, out;
  std::string art;
  for (int r = 0; r < 90; ++r) {
    art += "\x1b[" + std::to_string(30 + r % 8) + ";" + std::to_string(40 + (r / 8) % 8) + "m";
    art += "Row " + std::to_string(r) + " \xC4\xC4\xDB\xB0\xB1\xB2\xC9\xCD\xBB ";
    art += "\x1b[1m bright \x1b[0m";
    if (r + 1 < 90) art += "\r\n";
  }
  folder.Write("ART.ANS", art);
  Ended rendered = RunToEnd(
      {tool.string(), (folder.path / "ART.ANS").string(), "-o", (out.path / "ART.png").string()});
  ASSERT_EQ(rendered.code, 0) << rendered.err;
  PngImage picture;
  ASSERT_EQ(ReadPng(out.path / "ART.png", picture), "");
  ASSERT_EQ(picture.width, Frame::kWidth);

  struct Shot : Recorder {
    using Recorder::Recorder;
    bool wanted = false, taken = false;
    int32_t pos = -1;
    Frame frame;
    void OnIdle(Machine& m) override {
      if (ScrollPos > 0) wanted = true;
      Recorder::OnIdle(m);
    }
    void OnFrame(Machine& m, int64_t number) override {
      if (wanted && !taken) {
        m.vga().ComposeFrame(frame);
        pos = ScrollPos;
        taken = true;
      }
      Recorder::OnFrame(m, number);
    }
  } shot("idle +down 37 -down idle 5 esc");
  Machine m({.ems_pages = 8, .command_tail = "ART", .directory = folder.path});
  EXPECT_EQ(RunViewer(m, shot), 0);
  ASSERT_TRUE(shot.taken);
  ASSERT_GT(shot.pos % 16, 0);  // a row partly scrolled away at the top
  ASSERT_GE(picture.height, shot.pos + Frame::kHeight);
  int wrong = 0;
  for (int y = 0; y < Frame::kHeight; ++y)
    for (int x = 0; x < Frame::kWidth; ++x)
      if (shot.frame.Rgb(x, y) != picture.rgb[size_t(shot.pos + y) * Frame::kWidth + x]) ++wrong;
  EXPECT_EQ(wrong, 0);
}

// The keypad brightness stays for the next file; the shut-down gives the
// user the screen, cursor, palette, keyboard and EMS back whatever it was.
TEST(ShutDown, GivesTheUserEverythingBack) {
  TempDir folder;
  folder.Write("A.ANS", TallArt('A', 80));
  folder.Write("B.ANS", TallArt('B', 80));
  Machine m({.ems_pages = 8, .command_tail = "?", .directory = folder.path});
  MarkUserDisplay(m);
  UserDisplay user = UserDisplay::Of(m);
  int row = CursorRow(m);
  struct Watch : Recorder {
    using Recorder::Recorder;
    uint8_t brightness_on_second = 0xFF;
    std::array<uint8_t, 768> dac_on_second{};
    void OnIdle(Machine& m) override {
      if (FileIndex == 2) {
        brightness_on_second = Brightness;
        dac_on_second = m.vga().dac().entries();
      }
      Recorder::OnIdle(m);
    }
  } watch(
      "idle 2 kpminus idle 2 kpminus idle 2 kpplus idle 2 kpminus idle +down 40 -down idle 2 right "
      "idle 2 esc");
  EXPECT_EQ(RunViewer(m, watch), 0);
  EXPECT_EQ(watch.visits, (std::vector<int>{1, 2}));
  EXPECT_EQ(watch.brightness_on_second, 13);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(watch.dac_on_second[i], user.dac[i] * 13 / 15) << i;

  EXPECT_EQ(m.bios().console_text(), "You have up to 800 lines.\n" + std::string(kExitLine));
  EXPECT_EQ(RowText(m, row + 1), "Scrollglass V1.30 by the Scrollglass crew");
  ExpectScreenBack(m, user, row + 1, 1);
  EXPECT_EQ(CursorRow(m), row + 2);
  EXPECT_EQ(m.vga().dac().entries(), user.dac);
  EXPECT_EQ(UserDisplay::Of(m).vectors, user.vectors);  // vector 9 is the BIOS's again
  EXPECT_FALSE(m.vga().crtc().cursor_disabled());
  EXPECT_EQ(CursorShape(m), 0x0607);
  EXPECT_EQ(m.vga().crtc().maximum_scan_line(), 0x0F);
  EXPECT_EQ(m.vga().crtc().start_address(), 0);
  EXPECT_EQ(m.ems().pages_held(), 0);
}

// A fatal error while a picture is being made gives back what the program
// took, before the report.
TEST(ShutDown, FatalErrorGivesEverythingBack) {
  TempDir folder;
  folder.Write("A.ANS", "x");
  Machine m({.ems_pages = 8, .command_tail = "A", .directory = folder.path});
  MarkUserDisplay(m);
  UserDisplay user = UserDisplay::Of(m);
  int code = m.Run([] {
    StartUp();
    SetUpKeyboard();
    CloseTransition();
    ClearDisplay();
    FatalError(5, "reading A.ANS");
  });
  EXPECT_NE(code, 0);
  ExpectScreenBack(m, user, CursorRow(m) - 3, 3);
  EXPECT_EQ(m.vga().dac().entries(), user.dac);
  EXPECT_EQ(UserDisplay::Of(m).vectors, user.vectors);
  EXPECT_EQ(m.vga().crtc().maximum_scan_line(), 0x0F);
  EXPECT_FALSE(m.vga().crtc().cursor_disabled());
  EXPECT_EQ(m.ems().pages_held(), 0);
}

}  // namespace
}  // namespace sg::driver_test
