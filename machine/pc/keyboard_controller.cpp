#include "pc/keyboard_controller.h"

#include <algorithm>

namespace sg {

void KeyboardController::Press(Key key, int64_t now) {
  if (IsHeld(key)) return;  // the host's own auto-repeat; ours is typematic
  held_.push_back({key, now, kNever});
  Send(key, false);
  typematic_ = true;
  typematic_key_ = key;
  next_repeat_ = now + kTypematicDelayNs;
  Reschedule();
}

void KeyboardController::Release(Key key, int64_t) {
  auto it = std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.key == key; });
  if (it == held_.end()) return;
  held_.erase(it);
  Send(key, true);
  if (typematic_ && typematic_key_ == key) typematic_ = false;
  next_release_ = kNever;
  for (const auto& h : held_) next_release_ = std::min(next_release_, h.release_at);
  Reschedule();
}

void KeyboardController::ReleaseAt(Key key, int64_t at, int64_t now) {
  auto it = std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.key == key; });
  if (it == held_.end()) return;
  if (at <= now) return Release(key, now);
  it->release_at = at;
  next_release_ = kNever;
  for (const auto& h : held_) next_release_ = std::min(next_release_, h.release_at);
  Reschedule();
}

void KeyboardController::ReleaseAll(int64_t now) {
  while (!held_.empty()) Release(held_.back().key, now);
}

bool KeyboardController::IsHeld(Key key) const {
  return HeldSince(key) != kNever;
}

int64_t KeyboardController::HeldSince(Key key) const {
  for (const auto& h : held_)
    if (h.key == key) return h.since;
  return kNever;
}

void KeyboardController::Update(int64_t now) {
  while (typematic_ && next_repeat_ <= now) {
    Send(typematic_key_, false);
    next_repeat_ += kTypematicPeriodNs;
  }
  while (next_release_ <= now) {
    auto it = std::find_if(held_.begin(), held_.end(),
                           [&](const Held& h) { return h.release_at <= now; });
    if (it == held_.end()) break;
    Release(it->key, now);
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
