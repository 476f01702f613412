// The viewer on a machine set up for each file as made: stepping through
// files that ask for different settings.
#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "art/as_made.h"
#include "art/file_wishes.h"
#include "driver/driver.h"
#include "driver_harness.h"
#include "input/key_state.h"
#include "key_script.h"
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
    if (!ending) frames.push_back({m.vga().settings(), dark, last_opened});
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
  const std::string blink = "\x1b[5;44;37mbright background\r\n";
  folder.Write("A.ANS", blink + "\x1a" + SauceRecordBytes(0x01 | 0x02));  // iCE, 8 dots
  folder.Write("B.ANS", "line feeds\nalone\n");                           // none
  folder.Write("C.ANS", blink + "\x1a" + SauceRecordBytes(0x04 | 0x08));  // 9 dots, 4:3
  const std::vector<VgaSettings> want = {
      {.blink_held_off = true, .eight_dot_clock = true}, {}, {.aspect_4_3 = true}};

  std::string error;
  auto script =
      ParseKeyScript("idle 2 right idle 2 right idle 2 left idle 2 right idle 2 esc", &error);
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
  // opened (the user's screen before the first, the PC's own); each file's
  // were seen, B's and C's again on the way back and forth.
  std::vector<std::string> shown;
  for (const auto& f : recorder.frames) {
    if (f.dark) continue;
    if (f.file.empty()) {
      ASSERT_EQ(f.settings, VgaSettings{}) << "the user's screen";
      continue;
    }
    size_t index = size_t(f.file[0] - 'A');
    ASSERT_EQ(f.settings, want[index]) << f.file;
    if (shown.empty() || shown.back() != f.file) shown.push_back(f.file);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"A.ANS", "B.ANS", "C.ANS", "B.ANS", "C.ANS"}));
  EXPECT_EQ(m.vga().settings(), VgaSettings{}) << "the user's screen back in the PC's own";
  EXPECT_TRUE(recorder.ending);
}

}  // namespace
}  // namespace sg::driver_test
