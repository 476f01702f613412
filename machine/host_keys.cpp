/*
 * Turns press, release and hold events into makes and breaks at the machine's keyboard, and keeps
 * in held_ which keys are down and when each is to go up. Take feeds events to Apply until one has
 * to wait; that one and those behind it stay in later_ for the next Take, as ReleaseDue only lets
 * keys go. TakeFrame first boils a frame's events down to one outcome per key. Releases are
 * scheduled in the caller's ticks (now), while the keyboard gets the machine's own clock.
 */
#include "host_keys.h"

#include <algorithm>
#include <cstdlib>

#include "machine.h"

namespace sg {

void HostKeys::Take(Machine& machine, int64_t now, std::span<const Event> events) {
  std::vector<Event> all = std::exchange(later_, {});
  all.insert(all.end(), events.begin(), events.end());
  for (auto it = all.begin(); it != all.end(); ++it) {
    if (!Apply(machine, now, *it)) {
      later_.assign(it, all.end());
      return;
    }
  }
}

void HostKeys::TakeFrame(Machine& machine, int64_t now, std::span<const Event> events) {
  // Where the frame leaves each key it names, after its last release-all.
  struct Outcome {
    Key key;
    bool down = false;
    bool pressed = false;  // at some point in the frame
    int frames = 0;        // held for this long, when the last press was a hold
  };
  bool release_all = false;
  std::vector<Outcome> outcomes;
  for (const Event& e : events) {
    if (e.kind == Kind::kReleaseAll) {
      release_all = true;
      // What came before the release-all no longer counts, so a key tapped before it is dropped; a
      // key held to the end keeps its outcome.
      std::erase_if(outcomes, [&](const Outcome& x) { return !HeldToTheEnd(x.key); });
      continue;
    }
    if (e.kind == Kind::kRelease && HeldToTheEnd(e.key)) continue;
    auto o = std::find_if(outcomes.begin(), outcomes.end(),
                          [&](const Outcome& x) { return x.key == e.key; });
    if (o == outcomes.end()) o = outcomes.insert(outcomes.end(), {e.key});
    o->down = e.kind != Kind::kRelease;
    o->pressed = o->pressed || o->down;
    o->frames = e.kind == Kind::kHold ? std::max(e.frames, 1) : 0;
  }
  std::vector<Event> merged;
  if (release_all) merged.push_back({Kind::kReleaseAll});
  for (const Outcome& o : outcomes) {
    if (o.down) {
      merged.push_back({o.frames > 0 ? Kind::kHold : Kind::kPress, o.key, o.frames});
      continue;
    }
    if (o.pressed) merged.push_back({Kind::kPress, o.key});  // a tap
    merged.push_back({Kind::kRelease, o.key});
  }
  Take(machine, now, merged);
  // Due releases come after the events, so a hold arriving in the very frame the last one runs out
  // extends it without a break.
  ReleaseDue(machine, now);
}

bool HostKeys::Apply(Machine& machine, int64_t now, const Event& e) {
  Held* held = e.kind == Kind::kReleaseAll ? nullptr : Find(e.key);
  switch (e.kind) {
    case Kind::kReleaseAll: {
      std::vector<Key> kept;
      // Backwards, because Release erases the entry from held_.
      for (size_t i = held_.size(); i-- > 0;) {
        if (HeldToTheEnd(held_[i].key))
          kept.push_back(held_[i].key);
        else
          Release(machine, held_[i].key);
      }
      machine.keyboard().ReleaseAll(machine.clock().Now(), kept);
      return true;
    }
    case Kind::kHold:
      if (!held) Press(machine, now, e.key);
      ReleaseAt(machine, now, e.key, now + std::max(e.frames, 1) * frame_);
      return true;
    case Kind::kPress:
      // A key held with no release set ignores the press, so repeats send nothing.
      if (held && held->release_at != kNever) {
        if (held->release_at > now) return false;  // a tap still to be let go
        Release(machine, e.key);
        held = nullptr;
      }
      if (!held) Press(machine, now, e.key);
      return true;
    case Kind::kRelease:
      // Counted from the press: pressed at 100 with a least hold of 10, a release at 104 waits
      // until 110, one at 130 acts at once.
      if (held && !HeldToTheEnd(e.key)) ReleaseAt(machine, now, e.key, held->since + least_hold_);
      return true;
  }
  return true;
}

void HostKeys::ReleaseDue(Machine& machine, int64_t now) {
  // Release sets next_release_ anew, which ends the loop once no key is due.
  while (next_release_ <= now) {
    auto due = std::find_if(held_.begin(), held_.end(),
                            [&](const Held& h) { return h.release_at <= now; });
    if (due == held_.end()) break;
    Release(machine, due->key);
  }
}

HostKeys::Held* HostKeys::Find(Key key) {
  auto it = std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.key == key; });
  return it == held_.end() ? nullptr : &*it;
}

void HostKeys::Press(Machine& machine, int64_t now, Key key) {
  held_.push_back({key, now, kNever});
  machine.keyboard().Press(key, machine.clock().Now());
  if (sent_) sent_(key, true);
}

void HostKeys::Release(Machine& machine, Key key) {
  held_.erase(
      std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.key == key; }));
  machine.keyboard().Release(key, machine.clock().Now());
  if (sent_) sent_(key, false);
  Reschedule();
}

void HostKeys::ReleaseAt(Machine& machine, int64_t now, Key key, int64_t at) {
  if (at <= now) return Release(machine, key);
  // The key must be in held_ here; Apply presses it or checks it first.
  Find(key)->release_at = at;
  Reschedule();
}

void HostKeys::Reschedule() {
  next_release_ = kNever;
  for (const Held& h : held_) next_release_ = std::min(next_release_, h.release_at);
}

std::vector<HostKeys::Event> ArrowHeld(int direction, int frames) {
  if (direction == 0) return {};
  constexpr Key up = NamedKeyOf("up"), down = NamedKeyOf("down");
  return {{HostKeys::Kind::kRelease, direction > 0 ? up : down},
          {HostKeys::Kind::kHold, direction > 0 ? down : up, frames}};
}

std::vector<HostKeys::Event> WheelNotches(int notches) {
  // Three notches hold Down for 48 frames; minus two let Down go and hold Up for 32.
  return ArrowHeld(notches, kWheelFrames * std::abs(notches));
}

}  // namespace sg
