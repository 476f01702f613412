// The one place where two threads meet: a window's thread hands host keys to
// the machine and takes finished frames from it, while the program runs on
// its own thread. These tests run under ThreadSanitizer in CI too.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "machine.h"
#include "output/frame_mailbox.h"

namespace sg {
namespace {

TEST(Threads, HostKeysFromAnotherThreadReachTheProgramInOrder) {
  Machine m({.real_time = true});
  std::vector<uint8_t> seen;
  m.RegisterRoutine({0x1234, 0}, [&](Regs&) {
    m.Out(0x20, 0x20);
    seen.push_back(m.In(0x60));
  });
  m.memory().SetVector(9, {0x1234, 0});

  std::thread window([&] {
    for (uint8_t code : {0x1E, 0x30, 0x2E}) {
      m.PostKey({code, false}, true);
      m.PostKey({code, false}, false);
    }
    m.PostKey({0x01, false}, true);
  });
  int code = m.Run([&] {
    while (seen.size() < 7) {
      Regs r{};
      r.ax = 0x1680;
      Intr(0x2F, r);  // at rest until something arrives
    }
  });
  window.join();
  EXPECT_EQ(code, 0);
  // Makes in order, breaks in order, each break a frame after its make.
  std::vector<uint8_t> makes, breaks;
  for (uint8_t b : seen) (b & 0x80 ? breaks : makes).push_back(b);
  EXPECT_EQ(makes, (std::vector<uint8_t>{0x1E, 0x30, 0x2E, 0x01}));
  EXPECT_EQ(breaks, (std::vector<uint8_t>{0x9E, 0xB0, 0xAE}));
  for (uint8_t b : breaks)
    EXPECT_LT(std::find(seen.begin(), seen.end(), b & 0x7F),
              std::find(seen.begin(), seen.end(), b));
}

TEST(Threads, FramesTakenByAnotherThreadComeInDisplayOrder) {
  Machine m;
  FrameMailbox mailbox;
  FrameFeeder feeder(mailbox, nullptr);
  m.SetObserver(&feeder);

  std::atomic<bool> done{false};
  std::vector<int64_t> taken;
  std::thread window([&] {
    Frame frame;
    while (!done.load()) {
      if (mailbox.Take(frame)) taken.push_back(frame.number);
      std::this_thread::yield();
    }
    if (mailbox.Take(frame)) taken.push_back(frame.number);
  });
  m.Run([] {
    for (int i = 0; i < 200; ++i) {
      while (InPortB(0x3DA) & 8) {
      }
      while (!(InPortB(0x3DA) & 8)) {
      }
    }
  });
  done.store(true);
  window.join();

  ASSERT_FALSE(taken.empty());
  for (size_t i = 1; i < taken.size(); ++i) EXPECT_LT(taken[i - 1], taken[i]);
  EXPECT_LE(taken.back(), m.frames_displayed());
}

}  // namespace
}  // namespace sg
