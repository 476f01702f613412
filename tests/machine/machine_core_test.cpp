#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

#include "machine.h"
#include "pc/video_timing.h"

namespace sg {
namespace {

TEST(VideoTiming, FramesRunAt70086HzWithA64MicrosecondRetrace) {
  EXPECT_EQ(timing::FrameStart(70086), 1'000'000'000'000);  // 1000 s
  for (int64_t k : {0, 1, 69, 70085, 1'000'000}) {
    SCOPED_TRACE(k);
    int64_t rs = timing::RetraceStart(k);
    EXPECT_FALSE(timing::InRetrace(rs - 1));
    EXPECT_TRUE(timing::InRetrace(rs));
    EXPECT_TRUE(timing::InRetrace(timing::FrameStart(k + 1) - 1));
    EXPECT_FALSE(timing::InRetrace(timing::FrameStart(k + 1)));
    EXPECT_EQ(timing::NextEdge(rs - 1), rs);
    EXPECT_EQ(timing::NextEdge(rs), timing::FrameStart(k + 1));
  }
}

TEST(Machine, ProgramStateIsZeroAtEveryRun) {
  static int probe SG_STATE;
  Machine m;
  EXPECT_EQ(m.Run([] { probe = 7; }), 0);
  int seen = -1;
  m.Run([&] { seen = probe; });
  EXPECT_EQ(seen, 0);
}

// The real clock is read only at every so many contacts that cannot see the
// time (software interrupts, port writes): frames still come as time passes,
// and a port read sees the retrace as the host's clock has it.
TEST(Machine, RealClockFramesGoOnThroughContactsThatCannotSeeTheTime) {
  Machine m({.ems_pages = 4, .real_time = true});
  int64_t frames_seen = -1;
  bool retrace_seen = false;
  m.Run([&] {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
    while (std::chrono::steady_clock::now() < until) {
      Regs r{};
      r.ax = 0x4000;  // EMS status: no time in it
      Intr(0x67, r);
    }
    frames_seen = m.frames_displayed();
    while (!retrace_seen && m.frames_displayed() < frames_seen + 2)
      retrace_seen = (InPortB(0x3DA) & 0x08) != 0;
  });
  EXPECT_GE(frames_seen, 2);  // 60 ms: four frame periods
  EXPECT_TRUE(retrace_seen);
}

TEST(Machine, VectorWithoutRoutineIsAFault) {
  Machine m({.ems_pages = 0});
  int code = m.Run([] {
    Regs r{};
    Intr(0x67, r);
  });
  EXPECT_EQ(code, Machine::kFaultExitCode);
  EXPECT_NE(m.fault().find("67h"), std::string::npos);
  // FFFF:FFFF leads to no routine either, though no vector has led there yet.
  code = m.Run([&m] {
    m.memory().SetVector(0x60, {0xFFFF, 0xFFFF});
    Regs r{};
    Intr(0x60, r);
  });
  EXPECT_EQ(code, Machine::kFaultExitCode);
  EXPECT_NE(m.fault().find("INT 60h: vector FFFF:FFFF"), std::string::npos) << m.fault();
}

}  // namespace
}  // namespace sg

namespace sg {
namespace {

// Reads the bytes the keyboard controller hands over, as an interrupt routine
// would: one per IRQ1, with the end-of-interrupt sent first.
struct KeyboardProbe {
  Machine m;
  std::vector<uint8_t> seen;
  KeyboardProbe() {
    m.RegisterRoutine({0x1234, 0}, [this](Regs&) {
      m.Out(0x20, 0x20);
      seen.push_back(m.In(0x60));
    });
    m.memory().SetVector(9, {0x1234, 0});
    m.Bind();
  }
  void Settle() {
    for (int i = 0; i < 10; ++i) m.Out(0x80, 0);  // contacts let interrupts in
  }
};

TEST(Keyboard, CursorBlockKeysComeBehindAnE0Prefix) {
  KeyboardProbe p;
  p.m.keyboard().Press({0x48, true}, 0);
  p.m.keyboard().Release({0x48, true}, 0);
  p.m.keyboard().Press({0x48, false}, 0);
  p.Settle();
  EXPECT_EQ(p.seen, (std::vector<uint8_t>{0xE0, 0x48, 0xE0, 0xC8, 0x48}));
}

TEST(Keyboard, NextInterruptWaitsForEndOfInterrupt) {
  Machine m;
  int calls = 0;
  m.RegisterRoutine({0x1234, 0}, [&](Regs&) {
    ++calls;
    m.In(0x60);  // no end-of-interrupt
  });
  m.memory().SetVector(9, {0x1234, 0});
  m.Bind();
  m.keyboard().Press({0x1E, false}, 0);
  m.keyboard().Release({0x1E, false}, 0);
  for (int i = 0; i < 5; ++i) m.Out(0x80, 0);
  EXPECT_EQ(calls, 1);
  m.Out(0x20, 0x20);
  EXPECT_EQ(calls, 2);
}

TEST(Keyboard, HeldKeyRepeatsItsMakeCodeAfterTheTypematicDelay) {
  KeyboardProbe p;
  p.m.keyboard().Press({0x50, true}, p.m.clock().Now());
  p.m.Pass(400'000'000);
  EXPECT_EQ(p.seen.size(), 2u);  // E0 50, still inside the delay
  p.m.Pass(200'000'000);         // 600 ms: the delay and two repeats at 10.9/s
  EXPECT_EQ(p.seen, (std::vector<uint8_t>{0xE0, 0x50, 0xE0, 0x50, 0xE0, 0x50}));
  p.m.keyboard().Release({0x50, true}, p.m.clock().Now());
  p.m.Pass(1'000'000'000);
  EXPECT_EQ(p.seen.size(), 8u);  // the break, and no repeat after it
  EXPECT_EQ(p.seen.back(), 0xD0);
}

// A contact catches up only when the keyboard's next event is due: its
// repeats and the host's timed releases arrive at their time with no wait in
// between, not at the next retrace edge.
TEST(Keyboard, RepeatsAndTimedReleasesArriveOnTimeThroughContactsAlone) {
  constexpr int64_t kRepeat = KeyboardController::kTypematicDelayNs;
  constexpr int64_t kHostAt = 100'000;
  constexpr int64_t kFrame = timing::FrameStart(1);
  struct Case {
    const char* name;
    int hold;  // 0: held throughout; -1: a host's tap, let go a frame later; N: held N frames
    std::vector<std::pair<uint8_t, int64_t>> seen;
  };
  const Case cases[] = {
      {"held: the delay, then repeats",
       0,
       {{0x1E, 0}, {0x1E, kRepeat}, {0x1E, kRepeat + KeyboardController::kTypematicPeriodNs}}},
      {"a host's hold of 40 frames: the delay, a repeat, the release",
       40,
       {{0x1E, kHostAt}, {0x1E, kHostAt + kRepeat}, {0x9E, kHostAt + 40 * kFrame}}},
      {"a host's tap, between two edges", -1, {{0x1E, kHostAt}, {0x9E, kHostAt + kFrame}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyboardProbe p;
    std::vector<int64_t> times;
    p.m.RegisterRoutine({0x1234, 0}, [&](Regs&) {
      p.m.Out(0x20, 0x20);
      p.seen.push_back(p.m.In(0x60));
      times.push_back(p.m.clock().Now());
    });
    if (c.hold == 0) {
      p.m.keyboard().Press({0x1E, false}, 0);
    } else {
      while (p.m.clock().Now() < kHostAt) p.m.Out(0x80, 0);
      if (c.hold > 0) {
        p.m.PostKeyHeld({0x1E, false}, c.hold);
      } else {
        p.m.PostKey({0x1E, false}, true);
        p.m.PostKey({0x1E, false}, false);
      }
    }
    while (p.m.clock().Now() < 600'000'000) p.m.Out(0x80, 0);
    ASSERT_EQ(p.seen.size(), c.seen.size());
    for (size_t i = 0; i < c.seen.size(); ++i) {
      EXPECT_EQ(p.seen[i], c.seen[i].first) << i;
      EXPECT_GE(times[i], c.seen[i].second) << i;
      EXPECT_LT(times[i], c.seen[i].second + 10'000) << i << ": later than a few contacts";
    }
  }
}

TEST(Keyboard, HostKeysArriveAtTheNextContactAndFocusLossReleasesAll) {
  KeyboardProbe p;
  p.m.PostKey({0x1C, false}, true);
  p.m.PostKey({0x4D, true}, true);
  EXPECT_TRUE(p.seen.empty());
  p.Settle();
  EXPECT_EQ(p.seen, (std::vector<uint8_t>{0x1C, 0xE0, 0x4D}));
  p.m.PostReleaseAll();
  p.Settle();
  EXPECT_EQ(p.seen, (std::vector<uint8_t>{0x1C, 0xE0, 0x4D, 0xE0, 0xCD, 0x9C}));
}

// Host keys that come and go faster than the program looks: a release comes
// no sooner than one frame after its press; a wheel notch holds its key.
TEST(Keyboard, HostReleasesComeNoSoonerThanAFrameAfterThePress) {
  constexpr int64_t kFrame = timing::FrameStart(1);
  struct HoldCase {
    const char* name;
    std::function<void(Machine&)> post;
    int64_t held_ns;  // from the first press to the break code
  };
  const HoldCase kCases[] = {
      {"a tap in one instant",
       [](Machine& m) {
         m.PostKey({0x50, true}, true);
         m.PostKey({0x50, true}, false);
       },
       kFrame},
      {"a wheel notch: four frames",
       [](Machine& m) {
         m.PostKeyHeld({0x50, true}, 4);
       },
       4 * kFrame},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    KeyboardProbe p;
    c.post(p.m);
    p.Settle();
    int64_t pressed = p.m.clock().Now();
    EXPECT_EQ(p.seen, (std::vector<uint8_t>{0xE0, 0x50}));
    p.m.Pass(c.held_ns - 50'000);
    EXPECT_EQ(p.seen.size(), 2u);
    p.m.Pass(100'000);
    EXPECT_EQ(p.seen, (std::vector<uint8_t>{0xE0, 0x50, 0xE0, 0xD0}));
    EXPECT_GE(p.m.clock().Now() - pressed, c.held_ns - 50'000);
  }
  // A second notch while the first still holds moves the release on; a
  // release long after its press is at once.
  KeyboardProbe p;
  p.m.PostKeyHeld({0x48, true}, 4);
  p.Settle();
  p.m.Pass(3 * kFrame);
  p.m.PostKeyHeld({0x48, true}, 4);
  p.m.Pass(3 * kFrame);
  EXPECT_EQ(p.seen, (std::vector<uint8_t>{0xE0, 0x48}));
  p.m.Pass(2 * kFrame);
  EXPECT_EQ(p.seen, (std::vector<uint8_t>{0xE0, 0x48, 0xE0, 0xC8}));
  p.m.PostKey({0x1C, false}, true);
  p.m.Pass(2 * kFrame);
  p.m.PostKey({0x1C, false}, false);
  p.Settle();
  EXPECT_EQ(p.seen.back(), 0x9C);
}

// Taps of one key that come faster than the program looks (a loaded host)
// are as many taps, each released a frame after its press; what comes after
// the second waits for the first's release.
TEST(Keyboard, TapsOfOneKeyInOneInstantAreEachATap) {
  constexpr int64_t kFrame = timing::FrameStart(1);
  KeyboardProbe p;
  for (int tap = 0; tap < 2; ++tap) {
    p.m.PostKey({0x0D, false}, true);
    p.m.PostKey({0x0D, false}, false);
  }
  p.m.PostKey({0x1C, false}, true);
  p.Settle();
  EXPECT_EQ(p.seen, (std::vector<uint8_t>{0x0D}));
  for (int i = 0; i < 6; ++i) p.m.Pass(kFrame / 2);
  p.Settle();
  EXPECT_EQ(p.seen, (std::vector<uint8_t>{0x0D, 0x8D, 0x0D, 0x1C, 0x8D}));
}

TEST(Machine, InterruptRoutinesDoNotNest) {
  Machine m;
  int depth = 0, deepest = 0;
  m.RegisterRoutine({0x1234, 0}, [&](Regs&) {
    deepest = std::max(deepest, ++depth);
    m.Out(0x20, 0x20);
    m.In(0x60);
    for (int i = 0; i < 3; ++i) m.Out(0x80, 0);  // a pending byte must wait for the return
    --depth;
  });
  m.memory().SetVector(9, {0x1234, 0});
  m.Bind();
  m.keyboard().Press({0x48, true}, 0);
  m.Out(0x80, 0);
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(m.keyboard().queued(), 0u);
}

TEST(Machine, PollingInputStatusJumpsToTheNextRetraceEdge) {
  Machine m;
  m.Bind();
  // Wait for a retrace the way a program does: out of any retrace, then into one.
  while (m.In(0x3DA) & 8) {
  }
  while (!(m.In(0x3DA) & 8)) {
  }
  int64_t t = m.clock().Now();
  EXPECT_TRUE(timing::InRetrace(t));
  EXPECT_LT(t - timing::RetraceStart(timing::FrameOf(t)), 5'000);  // within a few contacts
  EXPECT_EQ(m.frames_displayed(), timing::FrameOf(t) + 1);
}

// A front end that must take control back at the machine's waits (the page)
// is told of each jump of the virtual clock before it happens, from where to
// where; the clock is there once the hook returns.
TEST(Machine, JumpHookIsToldOfEachJumpBeforeItHappens) {
  Machine m;
  m.Bind();
  struct Jump {
    int64_t now, until, clock_at_call;
  };
  std::vector<Jump> jumps;
  m.clock().SetJumpHook([&](int64_t now, int64_t until) {
    jumps.push_back({now, until, m.clock().Now()});
  });
  m.In(0x3DA);
  m.In(0x3DA);  // a poll: jumps to the next retrace edge
  m.Pass(1'000'000);
  ASSERT_GE(jumps.size(), 2u);
  EXPECT_EQ(jumps[0].until, timing::NextEdge(jumps[0].now));
  for (const Jump& j : jumps) {
    EXPECT_EQ(j.clock_at_call, j.now);
    EXPECT_GE(j.until, j.now);
  }
  EXPECT_GE(m.clock().Now(), jumps.back().until);
  m.clock().SetJumpHook(nullptr);
  size_t told = jumps.size();
  m.Pass(1'000'000);
  EXPECT_EQ(jumps.size(), told);
}

TEST(Machine, ReleasingTheTimeSliceAtRestIsIdle) {
  struct IdleCount : MachineObserver {
    int idle = 0;
    void OnIdle(Machine&) override { ++idle; }
  } observer;
  Machine m;
  m.SetObserver(&observer);
  m.Bind();
  auto release = [&] {
    Regs r{};
    r.ax = 0x1680;
    m.Interrupt(0x2F, r);
    EXPECT_EQ(r.al(), 0x00);
  };
  release();
  release();
  EXPECT_EQ(observer.idle, 2);
  m.In(0x3DA);
  m.In(0x3DA);  // a retrace wait between two releases: not at rest
  release();
  EXPECT_EQ(observer.idle, 2);
  release();
  EXPECT_EQ(observer.idle, 3);
}

}  // namespace
}  // namespace sg

namespace sg {
namespace {

// A key pressed while the program rests is seen before time moves on: a tap
// of one frame gives the program its make code, then a frame later its break.
TEST(Machine, KeyPressedAtRestArrivesBeforeTheNextFrame) {
  struct TapAtRest : MachineObserver {
    bool pressed = false;
    int64_t release_frame = -1;
    void OnIdle(Machine& m) override {
      if (pressed) return;
      pressed = true;
      m.keyboard().Press({0x4A, false}, m.clock().Now());
      release_frame = m.frames_displayed();
    }
    void OnFrame(Machine& m, int64_t number) override {
      if (number == release_frame) m.keyboard().Release({0x4A, false}, m.clock().Now());
    }
  } tap;
  Machine m;
  std::vector<uint8_t> seen;
  m.RegisterRoutine({0x1234, 0}, [&](Regs&) {
    m.Out(0x20, 0x20);
    seen.push_back(m.In(0x60));
  });
  m.memory().SetVector(9, {0x1234, 0});
  m.SetObserver(&tap);
  m.Bind();
  Regs r{};
  r.ax = 0x1680;
  m.Interrupt(0x2F, r);
  EXPECT_EQ(seen, (std::vector<uint8_t>{0x4A}));  // the make, and not yet the break
  for (int i = 0; i < 4; ++i) {
    r.ax = 0x1680;
    m.Interrupt(0x2F, r);
  }
  EXPECT_EQ(seen, (std::vector<uint8_t>{0x4A, 0xCA}));
}

}  // namespace
}  // namespace sg
