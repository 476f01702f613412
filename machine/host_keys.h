// What the host's keys mean to the PC's keyboard, the same for the window,
// the page and key scripts. A press sends the key's make code; a release its
// break code, but no sooner than a frame after the press, so that a key
// pressed and let go before the program looked is still seen down; a hold
// presses a key for some frames (a notch of the wheel), and another hold of
// it moves its release on; release-all lets every key go at once (the focus
// lost). A press of a key whose release is set for a time to come waits,
// with what follows it, for that release: two taps the program was late for
// are two taps, not one.
//
// Times are in ticks of the caller's choosing, `frame` of them a frame: the
// window's keys come at any moment and count the machine's nanoseconds; the
// page's come at frame starts and count frames, so that its run can be
// written down as a key script and played again. A key script's words say
// themselves when each key goes up: for its player no release waits.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <vector>

#include "pc/keys.h"

namespace sg {

class Machine;

class HostKeys {
 public:
  enum class Kind : uint8_t { kPress, kRelease, kHold, kReleaseAll };
  struct Event {
    Kind kind;
    Key key{};
    int frames = 0;  // kHold: how long
  };
  static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

  // least_hold: the ticks a key is held at the least (a frame, or none).
  // esc_to_the_end: Esc, which ends the viewer, once pressed is held until
  // the run ends, its releases and release-all never letting it go, so that
  // one pressed during a change of picture (where the program looks at no
  // key) is still seen when it looks again: a user's keys (the window's, the
  // page's); not a key script's, whose words say when Esc goes up.
  HostKeys(int64_t frame, int64_t least_hold, bool esc_to_the_end)
      : frame_(frame), least_hold_(least_hold), esc_to_the_end_(esc_to_the_end) {}

  // Told each make and break sent, for a record of the run.
  void OnSent(std::function<void(Key, bool pressed)> sent) { sent_ = std::move(sent); }

  // Takes the events at `now`, in order, after those still waiting.
  void Take(Machine& machine, int64_t now, std::span<const Event> events = {});
  // A frame's events at once: only where they leave each key counts, except
  // that a key pressed and let go among them is a tap.
  void TakeFrame(Machine& machine, int64_t now, std::span<const Event> events);
  // Lets go of the keys whose time has come by now.
  void ReleaseDue(Machine& machine, int64_t now);

  // The earliest release set (kNever: none), for the caller to come back then.
  int64_t next_release() const { return next_release_; }
  // Events wait for a key's release.
  bool waiting() const { return !later_.empty(); }
  // Events wait, or a release is set.
  bool busy() const { return waiting() || next_release_ != kNever; }

 private:
  struct Held {
    Key key;
    int64_t since;
    int64_t release_at;  // kNever: until released
  };
  // Whether the key, once pressed, is never let go.
  bool HeldToTheEnd(Key key) const { return esc_to_the_end_ && key == NamedKeyOf("esc"); }
  // False when the event must wait for a release to come.
  bool Apply(Machine& machine, int64_t now, const Event& e);
  Held* Find(Key key);
  void Press(Machine& machine, int64_t now, Key key);
  void Release(Machine& machine, Key key);
  void ReleaseAt(Machine& machine, int64_t now, Key key, int64_t at);
  void Reschedule();

  int64_t frame_, least_hold_;
  bool esc_to_the_end_;
  std::vector<Held> held_;
  std::vector<Event> later_;  // behind a press that waits for a release
  int64_t next_release_ = kNever;
  std::function<void(Key, bool)> sent_;
};

// Down (direction > 0) or Up held for `frames`, the other arrow let go first
// (a wheel's notches, a drag on the page's picture); none for direction 0.
std::vector<HostKeys::Event> ArrowHeld(int direction, int frames);

// A wheel notch holds Down or Up this long (a quarter of a second): alone it
// moves the view 15 scan lines with its glide (bench/wheel_notch.sh), and
// notches in a row hold the key on, so that a spin speeds up as a held key
// does.
inline constexpr int kWheelFrames = 16;
// The events of wheel notches, the window's and the page's: those toward the
// user (> 0) hold Down, those away from the user Up.
std::vector<HostKeys::Event> WheelNotches(int notches);

}  // namespace sg
