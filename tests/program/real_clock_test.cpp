// The viewer on the real clock, with the host's time a stand-in that the test
// moves: a host that wakes late and frames that take long to present do not
// slow the program's retraces, so scrolling goes as far as on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>

#include "driver/driver.h"
#include "driver_harness.h"
#include "input/scroll_control.h"
#include "key_script.h"
#include "output/frame_mailbox.h"

namespace sg::driver_test {
namespace {

// Host time that passes only when the machine reads or sleeps on it: every
// read costs a little, every sleep ends late.
class StandInTime : public HostTime {
 public:
  explicit StandInTime(int64_t wake_late_ns) : wake_late_(wake_late_ns) {}
  int64_t Now() override { return now_ += 50; }
  void SleepUntil(int64_t ns) override { now_ = std::max(now_, ns) + wake_late_; }
  void Pass(int64_t ns) { now_ += ns; }

 private:
  int64_t wake_late_;
  int64_t now_ = 0;
};

// A window that takes every frame and stalls the program's thread for as
// long on each (the worst case: presenting on the program's own thread).
class StallingPresenter : public MachineObserver {
 public:
  StallingPresenter(StandInTime* time, int64_t stall_ns, MachineObserver* next)
      : time_(time), stall_(stall_ns), feeder_(mailbox_, next) {}
  void OnFrame(Machine& m, int64_t number) override {
    feeder_.OnFrame(m, number);
    if (mailbox_.Take(shown_) && time_) time_->Pass(stall_);
  }
  void OnIdle(Machine& m) override { feeder_.OnIdle(m); }

 private:
  StandInTime* time_;
  int64_t stall_;
  FrameMailbox mailbox_;
  FrameFeeder feeder_;
  Frame shown_;
};

struct Pace {
  const char* name;
  bool real_time;
  int64_t wake_late_ns, stall_ns;
};

TEST(RealClock, HeldDownScrollsAsFarAsOnTheVirtualClock) {
  // Two seconds of Down held, then Esc: the distance counts the retraces the
  // program saw while the key was down.
  const std::string script = "idle +down 140 esc";
  const Pace kPaces[] = {
      {"virtual clock", false, 0, 0},
      {"host wakes 100 us late (longer than a retrace)", true, 100'000, 0},
      {"and every frame takes 5 ms to present", true, 100'000, 5'000'000},
      {"and every frame takes 13 ms to present", true, 300'000, 13'000'000},
  };
  int32_t distance = -1;
  for (const auto& pace : kPaces) {
    SCOPED_TRACE(pace.name);
    TempDir folder;
    folder.Write("TALL.ANS", std::string(400, '\n'));
    StandInTime time(pace.wake_late_ns);
    Machine m({.ems_pages = 16,
               .command_tail = "TALL.ANS",
               .directory = folder.path,
               .real_time = pace.real_time,
               .host_time = &time});
    std::string error;
    ScriptPlayer player(*ParseKeyScript(script, &error),
                        {.max_frames = 2000, .messages = &std::cerr});
    StallingPresenter presenter(&time, pace.stall_ns, &player);
    m.SetObserver(&presenter);
    player.Start(m);
    EXPECT_EQ(m.Run(ViewerMain), 0);
    EXPECT_GT(ScrollPos, 100);
    if (distance < 0) distance = ScrollPos;
    EXPECT_EQ(ScrollPos, distance);
  }
}

}  // namespace
}  // namespace sg::driver_test
