#include "page_keys.h"

#include <algorithm>
#include <optional>

namespace sg {

PageKeys::PageKeys() {
  keys_.OnSent([this](Key key, bool pressed) { script_.Add(frame_, key, pressed); });
}

bool PageKeys::PlayAgain(std::string_view words, int64_t until) {
  std::string error;
  std::optional<KeyScript> steps = ParseKeyScript(words, &error);
  if (!steps) return false;
  int64_t frame = 0;
  for (const ScriptStep& step : *steps) {
    if (step.kind == ScriptStep::Kind::kWait) {
      frame += step.frames;
    } else if (step.kind == ScriptStep::Kind::kPress || step.kind == ScriptStep::Kind::kRelease) {
      again_.push_back({frame, step.key, step.kind == ScriptStep::Kind::kPress});
    } else {
      again_.clear();
      return false;
    }
  }
  until_ = std::max(until, frame);
  return true;
}

void PageKeys::OnFrame(Machine& machine) {
  frame_ = machine.frames_displayed();
  if (replaying(frame_)) {
    // The makes and breaks as they were sent, in their order: a key let go
    // and pressed again in one frame is so again.
    std::vector<HostKeys::Event> due;
    for (; next_ < again_.size() && again_[next_].frame <= frame_; ++next_)
      due.push_back({again_[next_].pressed ? HostKeys::Kind::kPress : HostKeys::Kind::kRelease,
                     again_[next_].key});
    keys_.Take(machine, frame_, due);
    keys_.ReleaseDue(machine, frame_);
    return;
  }
  keys_.TakeFrame(machine, frame_, queue_);
  queue_.clear();
}

}  // namespace sg
