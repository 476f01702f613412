#include "frame_mailbox.h"

#include <utility>

namespace sg {

void FrameMailbox::Put(Frame& frame) {
  std::lock_guard lock(mutex_);
  std::swap(slot_, frame);
  full_ = true;
  wanted_.store(false, std::memory_order_release);
}

bool FrameMailbox::Take(Frame& frame) {
  std::lock_guard lock(mutex_);
  if (!full_) return false;
  std::swap(slot_, frame);
  full_ = false;
  wanted_.store(true, std::memory_order_release);
  return true;
}

void FrameFeeder::OnFrame(Machine& machine, int64_t number) {
  if (mailbox_.Wanted()) {
    machine.vga().ComposeFrame(scratch_);
    scratch_.number = number;
    mailbox_.Put(scratch_);
  }
  if (next_) next_->OnFrame(machine, number);
}

void FrameFeeder::OnIdle(Machine& machine) {
  if (next_) next_->OnIdle(machine);
}

}  // namespace sg
