// Finished frames handed from the program's thread to a window's thread.
// The program's side composes a frame only once the window has taken the
// one before, so a slow window costs the machine nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "frame.h"
#include "machine.h"

namespace sg {

class FrameMailbox {
 public:
  // Program's side.
  bool Wanted() const { return wanted_.load(std::memory_order_acquire); }
  void Put(Frame& frame);  // takes the frame's contents

  // Window's side: the newest frame not taken yet, if there is one.
  bool Take(Frame& frame);

 private:
  std::mutex mutex_;
  Frame slot_;
  bool full_ = false;
  std::atomic<bool> wanted_{true};
};

// Fills a mailbox at each displayed frame and hands the machine's news on to
// another observer (a key script, say).
class FrameFeeder : public MachineObserver {
 public:
  FrameFeeder(FrameMailbox& mailbox, MachineObserver* next) : mailbox_(mailbox), next_(next) {}
  void OnFrame(Machine& machine, int64_t number) override;
  void OnIdle(Machine& machine) override;

 private:
  FrameMailbox& mailbox_;
  MachineObserver* next_;
  Frame scratch_;
};

}  // namespace sg
