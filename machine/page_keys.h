// The page's keys, taken in at frame starts as a key script's keys come: all
// that came since the last frame at once (HostKeys::TakeFrame), as the window
// hands its keys in; what they send is written down as a key script.
//
// A run may first play another run's keys again (the page's place kept when
// the PC is set up anew): the makes and breaks its script wrote down, each
// at its frame and in their order, up to the frame that run had reached.
// Until then the page's own keys wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host_keys.h"
#include "key_script.h"
#include "machine.h"
#include "pc/keys.h"

namespace sg {

class PageKeys {
 public:
  PageKeys();
  void Queue(HostKeys::Kind kind, Key key = {}) { queue_.push_back({kind, key}); }
  void Queue(std::span<const HostKeys::Event> events) {
    queue_.insert(queue_.end(), events.begin(), events.end());
  }
  // The words of a script as KeyScriptRecorder writes them, played until
  // `until` frames; false (nothing to play) when it holds other words.
  bool PlayAgain(std::string_view words, int64_t until);
  // Another run's keys are still being played at this frame.
  bool replaying(int64_t frame) const { return next_ < again_.size() || frame < until_; }
  // Keys wait to be taken in, or a key's release is due at a frame.
  bool waiting() const { return !queue_.empty() || keys_.busy(); }
  const std::string& script() const { return script_.script(); }

  // At each frame start.
  void OnFrame(Machine& machine);

 private:
  struct Sent {
    int64_t frame;
    Key key;
    bool pressed;
  };
  HostKeys keys_{1, 1, true};  // in frames; a key is held a frame at the least
  std::vector<HostKeys::Event> queue_;
  KeyScriptRecorder script_;
  int64_t frame_ = 0;
  std::vector<Sent> again_;  // another run's, to play first
  size_t next_ = 0;
  int64_t until_ = 0;
};

}  // namespace sg
