#include "output/frame_mailbox.h"

#include <algorithm>
#include <utility>

namespace sg {

void FrameMailbox::Put(Frame& frame) {
  {
    std::lock_guard lock(mutex_);
    std::swap(slot_, frame);
    full_ = true;
    wanted_.store(false, std::memory_order_release);
  }
  if (notify_) notify_();
}

bool FrameMailbox::Take(Frame& frame) {
  std::lock_guard lock(mutex_);
  if (!full_) return false;
  std::swap(slot_, frame);
  full_ = false;
  wanted_.store(true, std::memory_order_release);
  return true;
}

void FrameInputs::Take(const Vga& vga) {
  auto t = vga.text();
  text.assign(t.begin(), t.end());
  dac = vga.dac().entries();
  std::copy_n(vga.crtc().value.begin(), std::min(crtc.size(), vga.crtc().value.size()),
              crtc.begin());
  std::copy_n(vga.attribute().value.begin(),
              std::min(attribute.size(), vga.attribute().value.size()), attribute.begin());
  start = vga.latched_start_address();
  preset = vga.latched_preset_row_scan();
  msl = vga.latched_maximum_scan_line();
  // The phases count only where they show: a hidden cursor and a screen
  // without blinking cells look the same in either phase.
  bool blinking = false;
  if (vga.attribute().blink_enabled() && !vga.settings().blink_held_off)
    for (size_t i = 1; i < text.size() && !blinking; i += 2) blinking = (text[i] & 0x80) != 0;
  blink = blinking && vga.blink_shown();
  cursor = !vga.crtc().cursor_disabled() && vga.cursor_shown();
  font_height = vga.font_height();
  settings = vga.settings();
}

void FrameFeeder::OnFrame(Machine& machine, int64_t number) {
  if (mailbox_.Wanted()) {
    now_.Take(machine.vga());
    if (!any_ || now_ != last_) {
      machine.vga().ComposeFrame(scratch_);
      scratch_.number = number;
      mailbox_.Put(scratch_);
      std::swap(last_, now_);
      any_ = true;
    }
  }
  if (next_) next_->OnFrame(machine, number);
}

void FrameFeeder::OnIdle(Machine& machine) {
  if (next_) next_->OnIdle(machine);
}

}  // namespace sg
