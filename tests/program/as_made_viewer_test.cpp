// The viewer on a machine set up for each file as made: stepping through
// files that ask for different settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "art/as_made.h"
#include "art/file_wishes.h"
#include "driver/driver.h"
#include "driver_harness.h"
#include "input/key_state.h"
#include "key_script.h"
#include "pc/font.h"
#include "pc/vga/frame.h"
#include "sauce_record.h"

namespace sg::driver_test {
namespace {

// Notes, for every frame, the settings it was composed in, whether it showed
// anything, and which file was opened last.
class SettingsRecorder : public ScriptPlayer {
 public:
  struct Seen {
    VgaSettings settings;
    bool dark;
    std::string file;
    // At rest (the picture's top, rows of 16 lines): the dots of the first
    // cell's glyph, grey on black.
    std::optional<std::array<uint8_t, 16>> first_cell;
  };

  explicit SettingsRecorder(const KeyScript& script)
      : ScriptPlayer(script, {.messages = &std::cerr}) {}

  void OnFrame(Machine& m, int64_t number) override {
    Frame f;
    m.vga().ComposeFrame(f);
    bool dark = true;
    for (uint8_t p : f.pixels)
      dark = dark && (f.dac[p * 3] | f.dac[p * 3 + 1] | f.dac[p * 3 + 2]) == 0;
    ending = ending || KeyDown[kKeyEsc] != 0;
    const Vga& vga = m.vga();
    std::optional<std::array<uint8_t, 16>> cell;
    if (vga.latched_start_address() == 0 && vga.latched_preset_row_scan() == 0 &&
        vga.latched_maximum_scan_line() == 15) {
      cell.emplace();
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
          if (f.pixels[size_t(y) * size_t(f.width) + size_t(x)] == 7) (*cell)[y] |= 0x80 >> x;
    }
    if (!ending) frames.push_back({vga.settings(), dark, last_opened, cell});
    ScriptPlayer::OnFrame(m, number);
  }
  void OnFileOpened(Machine& m, const DosOpenRecord& record,
                    const std::filesystem::path& host) override {
    if (record.error == 0) last_opened = host.filename().string();
    ScriptPlayer::OnFileOpened(m, record, host);
  }

  std::string last_opened;
  std::vector<Seen> frames;  // up to Esc: the shut-down gives the user's screen back
  bool ending = false;
};

TEST(AsMadeViewer, EachPictureIsShownInItsOwnFilesSettings) {
  TempDir folder;
  // Each begins with a cell of \u00bb, grey on black: the ROM's box corner.
  const std::string blink = "\xBB\x1b[5;44;37mbright background\r\n";
  folder.Write("A.ANS", blink + "\x1a" + SauceRecordBytes(0x01 | 0x02));  // iCE, 8 dots
  folder.Write("B.ANS", "\xBBline feeds\nalone\n");                       // none
  folder.Write("C.ANS", blink + "\x1a" + SauceRecordBytes(0x04 | 0x08));  // 9 dots, 4:3
  folder.Write("D.ANS", blink + "\x1a" + SauceRecordBytes(0x00, 1, 1, "", "Amiga Topaz 2+"));
  folder.Write("E.ANS", "\xBB\r\n");  // none, after an Amiga font
  const std::vector<VgaSettings> want = {
      {.blink_held_off = true, .eight_dot_clock = true},
      {},
      {.aspect_4_3 = true},
      {.eight_dot_clock = true, .character_set = CharacterSet::Amiga()},
      {}};

  std::string error;
  auto script = ParseKeyScript(
      "idle 2 right idle 2 right idle 2 left idle 2 right idle 2 right idle 2 right "
      "idle 2 esc",
      &error);
  ASSERT_TRUE(script) << error;
  Machine m({.ems_pages = 8, .command_tail = "?.ANS", .directory = folder.path});
  SettingsRecorder recorder(*script);
  m.SetObserver(&recorder);
  AsMade as_made(true);
  as_made.Attach(m);
  recorder.Start(m);
  EXPECT_EQ(m.Run(ViewerMain), 0);
  m.SetObserver(nullptr);
  EXPECT_TRUE(recorder.used_up());

  // Every frame that shows anything has the settings of the file last
  // opened (the user's screen before the first, the PC's own), and at rest
  // the letters of those settings (E's the ROM's again after D's Amiga
  // font); each file's were seen, B's and C's again on the way back and
  // forth.
  std::vector<std::string> shown;
  std::set<std::string> drawn;  // the files whose first glyph was seen at rest
  for (const auto& f : recorder.frames) {
    if (f.dark) continue;
    if (f.file.empty()) {
      ASSERT_EQ(f.settings, VgaSettings{}) << "the user's screen";
      continue;
    }
    size_t index = size_t(f.file[0] - 'A');
    ASSERT_EQ(f.settings, want[index]) << f.file;
    if (f.first_cell) {
      std::span<const uint8_t> glyph = Font::Of(want[index].character_set).Glyph(0xBB);
      ASSERT_TRUE(std::equal(glyph.begin(), glyph.end(), f.first_cell->begin())) << f.file;
      drawn.insert(f.file);
    }
    if (shown.empty() || shown.back() != f.file) shown.push_back(f.file);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"A.ANS", "B.ANS", "C.ANS", "B.ANS", "C.ANS", "D.ANS",
                                             "E.ANS"}));
  EXPECT_EQ(drawn.size(), want.size());
  EXPECT_EQ(m.vga().settings(), VgaSettings{}) << "the user's screen back in the PC's own";
  EXPECT_TRUE(recorder.ending);
}

}  // namespace
}  // namespace sg::driver_test
