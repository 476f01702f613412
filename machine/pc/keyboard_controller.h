// The keyboard and its controller: key presses become set-1 bytes in a
// queue; the front byte waits at port 60h and raises IRQ1 until it is read.
// The keyboard repeats the make code of the last key pressed while it is held
// (typematic: 500 ms delay, 10.9 repeats a second).
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <span>
#include <vector>

#include "pc/keys.h"
#include "pc/pic.h"

namespace sg {

class KeyboardController {
 public:
  static constexpr uint16_t kDataPort = 0x60;
  static constexpr uint16_t kStatusPort = 0x64;
  static constexpr int64_t kTypematicDelayNs = 500'000'000;
  static constexpr int64_t kTypematicPeriodNs = 91'743'119;  // 10.9 a second
  static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

  explicit KeyboardController(Pic& pic) : pic_(pic) {}

  void Press(Key key, int64_t now);
  void Release(Key key, int64_t now);
  // Break codes for every held key but those kept.
  void ReleaseAll(int64_t now, std::span<const Key> kept = {});
  bool IsHeld(Key key) const;

  // Typematic repeats due by now join the queue.
  void Update(int64_t now);
  // When Update next has something to do (kNever: nothing scheduled); kept
  // up to date, as the machine looks at it at every contact.
  int64_t NextEvent() const { return next_event_; }

  // Port 60h. The byte stays readable after the read (a chained handler
  // reads it again); the next one arrives only once the interrupt routine
  // has returned, by NextByte.
  uint8_t ReadData();
  void NextByte() { Load(); }
  uint8_t ReadStatus();  // port 64h: bit 0, a byte waits

  size_t queued() const { return queue_.size() + (output_full_ ? 1 : 0); }

 private:
  void Send(Key key, bool brk);
  void Load();
  void Reschedule() { next_event_ = typematic_ ? next_repeat_ : kNever; }

  Pic& pic_;
  std::deque<uint8_t> queue_;
  uint8_t data_ = 0;
  bool output_full_ = false;
  std::vector<Key> held_;
  bool typematic_ = false;
  Key typematic_key_;
  int64_t next_repeat_ = 0;
  int64_t next_event_ = kNever;
};

}  // namespace sg
