#include "pc/keyboard_controller.h"

#include <algorithm>

namespace sg {

void KeyboardController::Press(Key key, int64_t now) {
  if (IsHeld(key)) return;  // the host's own auto-repeat; ours is typematic
  held_.push_back(key);
  Send(key, false);
  typematic_ = true;
  typematic_key_ = key;
  next_repeat_ = now + kTypematicDelayNs;
  Reschedule();
}

void KeyboardController::Release(Key key, int64_t) {
  auto it = std::find(held_.begin(), held_.end(), key);
  if (it == held_.end()) return;
  held_.erase(it);
  Send(key, true);
  if (typematic_ && typematic_key_ == key) typematic_ = false;
  Reschedule();
}

void KeyboardController::ReleaseAll(int64_t now, std::span<const Key> kept) {
  for (size_t i = held_.size(); i-- > 0;)
    if (std::find(kept.begin(), kept.end(), held_[i]) == kept.end()) Release(held_[i], now);
}

bool KeyboardController::IsHeld(Key key) const {
  return std::find(held_.begin(), held_.end(), key) != held_.end();
}

void KeyboardController::Update(int64_t now) {
  while (typematic_ && next_repeat_ <= now) {
    Send(typematic_key_, false);
    next_repeat_ += kTypematicPeriodNs;
  }
  Reschedule();
}

uint8_t KeyboardController::ReadData() {
  uint8_t v = data_;
  if (output_full_) {
    output_full_ = false;
    pic_.Lower(1);
  }
  return v;
}

uint8_t KeyboardController::ReadStatus() {
  return output_full_ ? 0x01 : 0x00;
}

void KeyboardController::Send(Key key, bool brk) {
  if (key.extended) queue_.push_back(0xE0);
  queue_.push_back(uint8_t(key.make | (brk ? 0x80 : 0)));
  Load();
}

void KeyboardController::Load() {
  if (output_full_ || queue_.empty()) return;
  data_ = queue_.front();
  queue_.pop_front();
  output_full_ = true;
  pic_.Raise(1);
}

}  // namespace sg
