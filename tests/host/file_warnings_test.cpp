// What sg says on stderr about the files of a run: each refused file once,
// the matches the program did not take once, and nothing else; the observer
// before it still hears everything.
#include "file_warnings.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "driver/driver.h"
#include "fault_rules.h"
#include "key_script.h"
#include "machine.h"
#include "temp_dir.h"

namespace sg {
namespace {

namespace fs = std::filesystem;

// The script's player, which also lets a case change files as they open.
struct Player : ScriptPlayer {
  std::function<void(const DosOpenRecord&, const fs::path&)> on_open;
  explicit Player(const std::string& script)
      : ScriptPlayer(*ParseKeyScript(script, nullptr), {.max_frames = 100'000}) {}
  void OnFileOpened(Machine&, const DosOpenRecord& record, const fs::path& host) override {
    if (on_open) on_open(record, host);
  }
};

TEST(FileWarnings, SaysOnceWhatTheProgramCouldNotHave) {
  struct Case {
    const char* what;
    int files;
    std::function<void(Machine&)> set_up;
    std::function<void(const DosOpenRecord&, const fs::path&)> on_open;
    std::string said;
  };
  const Case kCases[] = {
      {"all readable", 3, nullptr, nullptr, ""},
      {"no permission, shown twice", 3,
       [](Machine& m) { m.call_faults().Add(faults::Denied("F001.ANS")); }, nullptr,
       "sg: cannot read F001.ANS: permission denied; it is shown blank\n"},
      {"gone since the search", 3,
       [](Machine& m) { m.call_faults().Add(faults::Vanished("F002.ANS")); }, nullptr,
       "sg: cannot read F002.ANS: not found; it is shown blank\n"},
      {"gone between the picture and its size", 3, nullptr,
       [](const DosOpenRecord& r, const fs::path& host) {
         if (r.name == "F000.ANS" && r.error == 0) fs::remove(host);
       },
       "sg: cannot read F000.ANS again: not found; its size is shown as 0\n"},
      {"more than 255 matches", 300, nullptr, nullptr,
       "sg: only the first 255 of 300 files are taken\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (int i = 0; i < c.files; ++i) {
      std::string name = "F";  // appended: g++ 12 warns falsely on "F" + a temporary at -O3
      name.append(std::to_string(1000 + i).substr(1)).append(".ANS");
      dir.Write(name, "art");
    }
    Machine m({.ems_pages = 8, .command_tail = "F*", .directory = dir.path});
    if (c.set_up) c.set_up(m);
    // Every file, then back over them all, then out.
    Player player("idle right idle right idle left idle left idle right idle esc");
    player.on_open = c.on_open;
    m.SetObserver(&player);
    std::ostringstream err;
    FileWarnings warnings(err);
    warnings.Attach(m);
    player.Start(m);
    EXPECT_EQ(m.Run(ViewerMain), 0) << "the script, heard through the warnings, ends the run";
    EXPECT_EQ(err.str(), c.said);
  }
}

}  // namespace
}  // namespace sg
