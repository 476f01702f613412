// The state report that sg --report-state writes: each thing a run can leave
// changed shows in its own line, and console lines where the cursor took
// them do not count as changes.
#include "state_report.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "boundary.h"
#include "layout.h"
#include "runtime/console.h"

namespace sg {
namespace {

constexpr std::string_view kAllBack =
    "text=same\ndac=same\ncursor=same\ndisplay=same\nvector9=bios\nems_pages_held=0\n"
    "ems_handles_open=0\nfiles_open=0\n";

void Bios10(uint16_t ax, uint16_t cx = 0) {
  Regs r{};
  r.ax = ax;
  r.cx = cx;
  Intr(0x10, r);
}

TEST(StateReport, NamesWhatARunLeftChanged) {
  struct Case {
    const char* name;
    std::function<void()> run;
    std::string want;  // the report's lines that differ from kAllBack, in order
  };
  const Case kCases[] = {
      {"nothing", [] {}, ""},
      {"console lines at the cursor",
       [] {
         WriteLine("first line");
         WriteLine(std::string(85, 'w').c_str());  // wraps onto a second row
       },
       ""},
      {"a cell of the screen", [] { PokeB(0xB800, 10 * 160 + 4, 'Z'); }, "text=changed rows 10\n"},
      {"an attribute under a console line",
       [] {
         PokeB(0xB800, 1 * 160 + 1, 0x1F);
         WriteLine("x");
       },
       "text=changed rows 1\n"},
      {"a palette entry",
       [] {
         OutPortB(0x3C8, 7);
         for (int i = 0; i < 3; ++i) OutPortB(0x3C9, 0x3F);
       },
       "dac=changed\n"},
      {"the cursor hidden", [] { Bios10(0x0100, 0x2000); }, "cursor="},
      {"the cursor moved", [] { GotoXY(10, 10); }, "cursor="},
      {"the display start moved",
       [] {
         OutPortB(0x3D4, 0x0C);
         OutPortB(0x3D5, 0x01);
       },
       "display="},
      {"vector 9 elsewhere",
       [] {
         FarPtr handler{0x1234, 0x0010};
         PokeW(0, 9 * 4, handler.off);
         PokeW(0, 9 * 4 + 2, handler.seg);
       },
       "vector9=1234:0010\n"},
      {"EMS pages kept",
       [] {
         Regs r{};
         r.ax = 0x4300;
         r.bx = 3;
         Intr(0x67, r);
       },
       "ems_pages_held=3\nems_handles_open=1\n"},
      {"a file left open",
       [] {
         CurrentMachine().dos().SetMemoryFile("A", {'a'});
         FarPtr name = TransferArea();
         PokeB(name.seg, name.off, 'A');
         PokeB(name.seg, uint16_t(name.off + 1), 0);
         Regs r{};
         r.ax = 0x3D00;
         r.ds = name.seg;
         r.dx = name.off;
         Intr(0x21, r);
       },
       "files_open=1\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Machine m({.ems_pages = 8});
    UserState boot = UserState::Of(m);
    m.Run(c.run);
    std::string report = StateReport::Of(boot, m).Text();
    // The lines that differ from a run that gave everything back.
    std::string differing;
    size_t at = 0, want_at = 0;
    while (at < report.size()) {
      size_t end = report.find('\n', at) + 1;
      size_t want_end = kAllBack.find('\n', want_at) + 1;
      std::string line = report.substr(at, end - at);
      if (line != kAllBack.substr(want_at, want_end - want_at)) differing += line;
      at = end;
      want_at = want_end;
    }
    if (c.want.ends_with("="))  // the line's detail is free
      EXPECT_TRUE(differing.starts_with(c.want) && differing.find('\n') == differing.size() - 1)
          << differing;
    else
      EXPECT_EQ(differing, c.want);
  }
}

}  // namespace
}  // namespace sg
