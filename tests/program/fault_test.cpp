// Faults that the machine injects under a whole run of the viewer: files that
// cannot be read or opened, and an EMS manager that fails. Whatever happens,
// the user gets the display, the keyboard and the EMS pages back.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "document/document.h"
#include "driver/driver.h"
#include "driver_harness.h"
#include "fault_rules.h"
#include "input/scroll_control.h"
#include "key_script.h"
#include "state_report.h"

namespace sg::driver_test {
namespace {

constexpr std::string_view kAllBack =
    "text=same\ndac=same\ncursor=same\ndisplay=same\nvector9=bios\nems_pages_held=0\n"
    "ems_handles_open=0\nfiles_open=0\n";

std::string Bytes(size_t count, char c = 'x') {
  return std::string(count, c);
}

// Plays a script; at the rests of the program it may switch a fault on, so
// that the fault meets the viewer while a picture is shown. The hook is
// called at each rest until it answers true.
class FaultPlayer : public ScriptPlayer {
 public:
  FaultPlayer(std::string_view script, std::function<bool(Machine&)> at_rest)
      : ScriptPlayer(TestScript(script),
                     {.end_when_used_up = true, .max_frames = 20'000, .messages = &std::cerr}),
        at_rest_(std::move(at_rest)) {}

  void OnIdle(Machine& m) override {
    if (at_rest_ && at_rest_(m)) at_rest_ = nullptr;
    ScriptPlayer::OnIdle(m);
  }

 private:
  std::function<bool(Machine&)> at_rest_;
};

// The nth call of one fallible function (1: the first), failed as
// sg --fail-call fails it; nth 0: none.
struct FailedCall {
  uint8_t interrupt = 0, function = 0;
  int nth = 0;
};

struct FaultCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;
  std::function<void(Machine&)> before_run;  // faults from the start
  std::function<bool(Machine&)> at_rest;     // faults once a picture is shown
  const char* script;
  int code;
  std::string console;  // every console line of the run
  FailedCall call = {};
  std::string report = std::string(kAllBack);  // the state report at the end
};

MachineOptions FaultMachine(const TempDir& folder, uint64_t fail_call, bool record) {
  return {.ems_pages = 8,
          .command_tail = "*",
          .directory = folder.path,
          .fail_call = fail_call,
          .record_calls = record};
}

int Play(Machine& m, const FaultCase& c) {
  if (c.before_run) c.before_run(m);
  FaultPlayer player(c.script, c.at_rest);
  m.SetObserver(&player);
  player.Start(m);
  int code = m.Run(ViewerMain);
  m.SetObserver(nullptr);
  return code;
}

// The number that sg --fail-call gives the case's call, from a run that
// fails nothing.
uint64_t NumberOf(const FaultCase& c, const TempDir& folder) {
  Machine m(FaultMachine(folder, 0, true));
  Play(m, c);
  int seen = 0;
  for (const CallFaults::Call& call : m.call_faults().calls())
    if (call.interrupt == c.call.interrupt && call.function == c.call.function &&
        ++seen == c.call.nth)
      return call.number;
  ADD_FAILURE() << "the run makes only " << seen << " such calls";
  return 0;
}

TEST(Faults, EveryFaultEndsWithTheUserDisplayBack) {
  const std::string capacity = "You have up to 800 lines.\n";
  const std::string exit_line(kExitLine);
  const std::string tall = [] {
    std::string art;
    for (int r = 0; r < 300; ++r) art += "row " + std::to_string(r) + "\r\n";
    return art;
  }();
  const FaultCase kCases[] = {
      {"the first read fails",
       {{"A.ANS", "art"}},
       [](Machine& m) { m.call_faults().Add(faults::ReadFault(1)); },
       nullptr,
       "idle esc",
       2,
       capacity + "Error: read fault (DOS error 30) reading A.ANS\n"},
      {"the read of the second piece fails",
       {{"A.ANS", Bytes(40'000)}},
       [](Machine& m) { m.call_faults().Add(faults::ReadFault(2)); },
       nullptr,
       "idle esc",
       2,
       capacity + "Error: read fault (DOS error 30) reading A.ANS\n"},
      {"the read that finds the end of a full piece fails",
       {{"A.ANS", Bytes(32'000)}},
       [](Machine& m) { m.call_faults().Add(faults::ReadFault(2)); },
       nullptr,
       "idle esc",
       2,
       capacity + "Error: read fault (DOS error 30) reading A.ANS\n"},
      {"a small file never reaches the failing read",
       {{"A.ANS", Bytes(100)}},
       [](Machine& m) { m.call_faults().Add(faults::ReadFault(2)); },
       nullptr,
       "idle esc",
       0,
       capacity + exit_line},
      {"a file vanishes between the search and the open",
       {{"A.ANS", "a"}, {"B.ANS", "b"}, {"C.ANS", "c"}},
       [](Machine& m) { m.call_faults().Add(faults::Vanished("B.ANS")); },
       nullptr,
       "idle right idle right idle left idle left idle esc",
       0,
       capacity + exit_line},
      {"a file cannot be opened",
       {{"A.ANS", "a"}, {"B.ANS", "b"}},
       [](Machine& m) { m.call_faults().Add(faults::Denied("A.ANS")); },
       nullptr,
       "idle right idle enter",
       0,
       capacity + exit_line},
      {"the manager refuses the allocation",
       {{"A.ANS", "a"}},
       [](Machine& m) { m.call_faults().Add(faults::RefusedAllocation()); },
       nullptr,
       "idle esc",
       1,
       capacity + std::string(kTitleLine) + "Error: EMS allocation failed.\n"},
      {"the first map of the rendering fails",
       {{"A.ANS", "art"}},
       [](Machine& m) { m.call_faults().Add(faults::FailedMap(1)); },
       nullptr,
       "idle esc",
       2,
       capacity + "Error: EMS software failure (EMS status 80h) mapping page 0\n"},
      {"a map while cells are written fails",  // some 700 cells to a page of this art
       {{"A.ANS", tall}},
       [](Machine& m) { m.call_faults().Add(faults::FailedMap(1000)); },
       nullptr,
       "idle esc",
       2,
       capacity + "Error: EMS software failure (EMS status 80h) mapping page 1\n"},
      {"a map while the view scrolls fails",
       {{"A.ANS", tall}},
       nullptr,
       [](Machine& m) {
         m.call_faults().Add(faults::FailedMap(1));
         return true;
       },
       "idle +pgdn 100 -pgdn idle esc",
       2,
       capacity + "Error: EMS software failure (EMS status 80h) mapping page 1\n"},
      {"a map in the shut-down fails",  // the way back to the top of the picture
       {{"A.ANS", tall}},
       nullptr,
       [](Machine& m) {
         if (ScrollPos == 0) return false;
         m.call_faults().Add(faults::FailedMap(1));
         return true;
       },
       "idle +pgdn 100 -pgdn idle esc",
       2,
       capacity + "Error: EMS software failure (EMS status 80h) mapping page 0\n"},
      // Found by failing every call in turn (tests/host/call_sweep.sh).
      {"the close after the rendering fails",  // the file is closed on the way out
       {{"A.ANS", "art"}},
       nullptr,
       nullptr,
       "idle esc",
       2,
       capacity + "Error: invalid handle (DOS error 6) closing A.ANS\n",
       {0x21, 0x3E, 1}},
      {"the seek for the size fails",
       {{"A.ANS", "art"}},
       nullptr,
       nullptr,
       "idle esc",
       2,
       capacity + "Error: seek error (DOS error 25) sizing A.ANS\n",
       {0x21, 0x42, 2}},
      {"the manager cannot count the free pages",
       {{"A.ANS", "art"}},
       nullptr,
       nullptr,
       "idle esc",
       1,
       std::string(kTitleLine) + "Error: EMS page count failed.\n",
       {0x67, 0x42, 1}},
      {"the manager names no page frame",  // cells would go over the vector table
       {{"A.ANS", "art"}},
       nullptr,
       nullptr,
       "idle esc",
       1,
       capacity + std::string(kTitleLine) + "Error: EMS page frame not found.\n",
       {0x67, 0x41, 1}},
      {"the release fails once",  // asked for again
       {{"A.ANS", "art"}},
       nullptr,
       nullptr,
       "idle esc",
       0,
       capacity + exit_line,
       {0x67, 0x45, 1}},
      {"the release fails twice",  // all else given back first, then the report
       {{"A.ANS", "art"}},
       [](Machine& m) { m.call_faults().Add(faults::FailedReleases(2)); },
       nullptr,
       "idle esc",
       2,
       capacity + exit_line + "Error: EMS software failure (EMS status 80h) releasing the pages\n",
       {},
       "text=same\ndac=same\ncursor=same\ndisplay=same\nvector9=bios\nems_pages_held=8\n"
       "ems_handles_open=1\nfiles_open=0\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    for (const auto& [name, bytes] : c.files) folder.Write(name, bytes);
    Machine m(FaultMachine(folder, c.call.nth ? NumberOf(c, folder) : 0, false));
    MarkUserDisplay(m);
    UserState boot = UserState::Of(m);
    int code = Play(m, c);

    EXPECT_EQ(code, c.code);
    EXPECT_EQ(m.bios().console_text(), c.console);
    EXPECT_EQ(StateReport::Of(boot, m).Text(), c.report);
  }
}

// A file that cannot be opened is shown as an empty picture whose status
// row gives its name and a size of 0; the viewer goes on with the others.
TEST(Faults, AFileThatCannotBeOpenedShowsAnEmptyPicture) {
  for (bool vanished : {true, false}) {
    SCOPED_TRACE(vanished ? "vanished" : "denied");
    TempDir folder;
    folder.Write("A.ANS", Bytes(5000, 'a'));
    Machine m({.ems_pages = 8, .command_tail = "A", .directory = folder.path});
    m.call_faults().Add(vanished ? faults::Vanished("A.ANS") : faults::Denied("A.ANS"));
    std::string top, status;
    FaultPlayer player("idle esc", [&](Machine& m) {
      top = RowText(m, 0);
      status = RowText(m, 24);
      return true;
    });
    m.SetObserver(&player);
    player.Start(m);
    EXPECT_EQ(m.Run(ViewerMain), 0);
    m.SetObserver(nullptr);
    EXPECT_EQ(top, "");
    EXPECT_EQ(status.substr(0, 34), "  ANSi:A.ANS         - Size:   0kb");
    EXPECT_EQ(MaxLine, 25);
    ASSERT_FALSE(m.dos().open_log().empty());
    EXPECT_EQ(m.dos().open_log().front(),
              (DosOpenRecord{"A.ANS", uint16_t(vanished ? kDosFileNotFound : kDosAccessDenied)}));
  }
}

}  // namespace
}  // namespace sg::driver_test
