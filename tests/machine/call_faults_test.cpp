// The fallible calls of a run, counted and failed one at a time as
// sg --fail-call asks: every DOS file, memory and search call and every EMS
// function counts (a map of the page already in the window too), the armed
// one fails with the error DOS or the manager gives, and nothing else counts.
#include "call_faults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos_calls.h"
#include "fault_rules.h"
#include "layout.h"
#include "machine.h"
#include "temp_dir.h"

namespace sg {
namespace {

constexpr uint16_t kSeg = layout::kProgramDataSegment;

struct Step {
  uint8_t interrupt;
  uint16_t ax, bx, cx, dx;
  bool fallible;
  uint16_t injected;  // AX with carry (DOS) or AH (EMS) when this call fails
};

// Opens, reads, seeks and closes a file, takes, grows and frees a block,
// searches, and calls every EMS function, with uncounted calls between.
const std::vector<Step> kSteps = {
    {0x21, 0x3D00, 0, 0, 0x10, true, 5},      // open "A"
    {0x21, 0x3000, 0, 0, 0, false, 0},        // version
    {0x21, 0x3F00, 5, 1, 0x40, true, 30},     // read 1 byte
    {0x21, 0x4200, 5, 0, 0, true, 25},        // seek to the start
    {0x21, 0x3E00, 5, 0, 0, true, 6},         // close
    {0x21, 0x3521, 0, 0, 0, false, 0},        // get vector 21h
    {0x21, 0x4800, 1, 0, 0, true, 8},         // allocate a paragraph
    {0x21, 0x4A00, 2, 0, 0, true, 8},         // resize it (ES: the block)
    {0x21, 0x4900, 0, 0, 0, true, 9},         // free it
    {0x21, 0x4E00, 0, 0x20, 0x20, true, 18},  // find first "*.*"
    {0x21, 0x4F00, 0, 0, 0, true, 18},        // find next
    {0x67, 0x4000, 0, 0, 0, true, 0x80},      // status
    {0x67, 0x4100, 0, 0, 0, true, 0x80},      // page frame
    {0x67, 0x4200, 0, 0, 0, true, 0x80},      // free pages
    {0x67, 0x4300, 2, 0, 0, true, 0x80},      // allocate 2 pages
    {0x67, 0x4400, 0, 0, 1, true, 0x80},      // map page 0 of handle 1
    {0x67, 0x4400, 0, 0, 1, true, 0x80},      // the same map: the inline answer
    {0x67, 0x4600, 0, 0, 0, true, 0x80},      // version
    {0x67, 0x4500, 0, 0, 1, true, 0x80},      // release handle 1
};

bool Failed(const Step& s, const Regs& r) {
  return s.interrupt == 0x21 ? r.carry() : r.ah() != 0;
}
uint16_t Error(const Step& s, const Regs& r) {
  return s.interrupt == 0x21 ? r.ax : r.ah();
}

// Runs the steps on a fresh machine: the registers each step returned.
std::vector<Regs> RunSteps(Machine& m, uint64_t* count = nullptr) {
  m.Bind();
  m.call_faults().BeginProgram();
  m.dos().SetMemoryFile("A", {'a', 'b'});
  m.memory().Write8((uint32_t(kSeg) << 4) + 0x10, 'A');
  m.memory().Write8((uint32_t(kSeg) << 4) + 0x11, 0);
  for (uint32_t i = 0; i < 4; ++i) m.memory().Write8((uint32_t(kSeg) << 4) + 0x20 + i, "*.*"[i]);
  std::vector<Regs> results;
  uint16_t block = 0;
  for (const Step& s : kSteps) {
    Regs r{};
    r.ax = s.ax;
    r.bx = s.bx;
    r.cx = s.cx;
    r.dx = s.dx;
    r.ds = kSeg;
    r.es = block;
    m.Interrupt(s.interrupt, r);
    if (s.ax == 0x4800 && !Failed(s, r)) block = r.ax;
    results.push_back(r);
  }
  if (count) *count = m.call_faults().count();
  return results;
}

TEST(CallFaults, TheArmedCallFailsWithItsErrorAndTheOnesBeforeItDoNot) {
  TempDir dir;
  dir.Write("ONE.ANS", "1");
  dir.Write("TWO.ANS", "2");
  Machine unarmed({.ems_pages = 4, .directory = dir.path, .record_calls = true});
  uint64_t total = 0;
  std::vector<Regs> results = RunSteps(unarmed, &total);
  for (size_t i = 0; i < kSteps.size(); ++i) EXPECT_FALSE(Failed(kSteps[i], results[i])) << i;
  std::vector<Step> fallible;
  for (const Step& s : kSteps)
    if (s.fallible) fallible.push_back(s);
  ASSERT_EQ(total, fallible.size());
  EXPECT_FALSE(unarmed.call_faults().failed());
  const auto& calls = unarmed.call_faults().calls();
  ASSERT_EQ(calls.size(), fallible.size());
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].number, i + 1);
    EXPECT_EQ(calls[i].interrupt, fallible[i].interrupt);
    EXPECT_EQ(calls[i].function, fallible[i].ax >> 8);
    EXPECT_STRNE(CallFaults::Name(calls[i].interrupt, calls[i].function), "other");
  }

  for (uint64_t k = 1; k <= total; ++k) {
    SCOPED_TRACE("call " + std::to_string(k));
    Machine m({.ems_pages = 4, .directory = dir.path, .fail_call = k});
    uint64_t count = 0;
    std::vector<Regs> results = RunSteps(m, &count);
    EXPECT_EQ(count, total) << "the calls after the failed one still count";
    ASSERT_TRUE(m.call_faults().failed());
    EXPECT_EQ(m.call_faults().failed()->number, k);
    EXPECT_EQ(m.call_faults().failed()->interrupt, calls[k - 1].interrupt);
    EXPECT_EQ(m.call_faults().failed()->function, calls[k - 1].function);
    uint64_t number = 0;
    for (size_t i = 0; i < kSteps.size(); ++i) {
      const Step& s = kSteps[i];
      if (!s.fallible) {
        EXPECT_FALSE(Failed(s, results[i]));
        continue;
      }
      ++number;
      if (number < k) {
        EXPECT_FALSE(Failed(s, results[i])) << "call " << number;
      } else if (number == k) {
        EXPECT_TRUE(Failed(s, results[i]));
        EXPECT_EQ(Error(s, results[i]), s.injected) << std::hex << s.ax;
      }
    }
  }
}

// An EMS call: the status it answers.
uint8_t EmsCall(Machine& m, uint16_t ax, uint16_t bx, uint16_t dx) {
  Regs r{};
  r.ax = ax;
  r.bx = bx;
  r.dx = dx;
  m.Interrupt(0x67, r);
  return r.ah();
}

// The second map of the same page is answered inline; once the armed call
// has passed, nothing more fails and every call goes on counting.
TEST(CallFaults, OnlyTheArmedOneOfRepeatedMapsFails) {
  Machine m({.ems_pages = 4, .fail_call = 4});
  m.Bind();
  auto call = [&](uint16_t ax, uint16_t bx, uint16_t dx) { return EmsCall(m, ax, bx, dx); };
  ASSERT_EQ(call(0x4300, 2, 0), 0);
  std::vector<uint8_t> statuses;
  for (int i = 0; i < 6; ++i) statuses.push_back(call(0x4400, 0, 1));
  EXPECT_EQ(statuses, (std::vector<uint8_t>{0, 0, 0x80, 0, 0, 0}));
  EXPECT_EQ(m.call_faults().count(), 7u);
}

// A test's rules go the same way as the armed call: the nth call of the
// function from the rule on and so many after it fail, with the function's
// error or the rule's, the inline answer of a map too; every call still
// counts, and rules hold from one program to the next.
TEST(CallFaults, RulesFailTheCallsTheyName) {
  Machine m({.ems_pages = 4, .fail_call = 3});
  m.Bind();
  auto call = [&](uint16_t ax, uint16_t bx, uint16_t dx) { return EmsCall(m, ax, bx, dx); };
  ASSERT_EQ(call(0x4300, 2, 0), 0);
  m.call_faults().Add({.interrupt = 0x67, .function = 0x44, .nth = 4, .count = 2});
  m.call_faults().Add(faults::RefusedAllocation());
  std::vector<uint8_t> statuses;
  for (int i = 0; i < 7; ++i) statuses.push_back(call(0x4400, 0, 1));
  // The armed third call of the run is the second map; the rule's are the 4th and 5th.
  EXPECT_EQ(statuses, (std::vector<uint8_t>{0, 0x80, 0, 0x80, 0x80, 0, 0}));
  EXPECT_EQ(call(0x4300, 1, 0), 0x88);
  m.call_faults().Add(faults::FailedReleases(1));
  EXPECT_EQ(call(0x4500, 0, 1), 0x80);
  EXPECT_EQ(call(0x4500, 0, 1), 0x00);
  m.call_faults().BeginProgram();
  EXPECT_EQ(call(0x4300, 1, 0), 0x88);
  EXPECT_EQ(m.call_faults().count(), 1u);
}

// A rule of a DOS name fails the opens of that name only, in any case; a
// file gone since the search names no host file, one without permission
// does.
TEST(CallFaults, NamedRulesFailTheOpensOfTheirName) {
  TempDir dir;
  dir.Write("ONE.ANS", "1");
  dir.Write("TWO.ANS", "2");
  dir.Write("SIX.ANS", "6");
  DosCalls dos(dir.path);
  struct HostNamed : MachineObserver {
    std::vector<bool> named;
    void OnFileOpened(Machine&, const DosOpenRecord&, const std::filesystem::path& host) override {
      named.push_back(!host.empty());
    }
  } hosts;
  dos.m.SetObserver(&hosts);
  dos.m.call_faults().Add(faults::Denied("one.ans"));
  dos.m.call_faults().Add(faults::Vanished("Two.Ans"));
  for (int twice = 0; twice < 2; ++twice) {
    EXPECT_EQ(dos.CallWith("ONE.ANS", 0x3D00).ax, kDosAccessDenied);
    EXPECT_EQ(dos.CallWith("two.ans", 0x3D00).ax, kDosFileNotFound);
  }
  Regs six = dos.CallWith("SIX.ANS", 0x3D00);
  EXPECT_FALSE(six.carry());
  const auto& log = dos.m.dos().open_log();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0], (DosOpenRecord{"ONE.ANS", kDosAccessDenied}));
  EXPECT_EQ(log[1], (DosOpenRecord{"two.ans", kDosFileNotFound}));
  EXPECT_EQ(log[4], (DosOpenRecord{"SIX.ANS", 0}));
  EXPECT_EQ(hosts.named, (std::vector<bool>{true, false, true, false, true}));
}

}  // namespace
}  // namespace sg
