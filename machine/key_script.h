// Key scripts: a scripted keyboard for runs without a user. A script is words
// separated by blanks: a number waits that many frames; `idle` waits until the
// program is at rest, waiting for a key; `+KEY` presses, `-KEY` releases, a
// bare `KEY` taps (press, one frame, release); `shot:PATH` takes the next
// frame as a picture. Timing is counted in frames, so the same script gives
// the same run.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host_keys.h"
#include "machine.h"
#include "pc/keys.h"
#include "pc/vga/frame.h"

namespace sg {

struct ScriptStep {
  enum class Kind { kWait, kIdle, kPress, kRelease, kTap, kShot };
  Kind kind = Kind::kWait;
  int64_t frames = 0;  // kWait
  Key key;             // kPress, kRelease, kTap
  std::string path;    // kShot
  friend bool operator==(const ScriptStep&, const ScriptStep&) = default;
};

using KeyScript = std::vector<ScriptStep>;

// The steps of a script, or nullopt with a message naming the bad word.
std::optional<KeyScript> ParseKeyScript(std::string_view text, std::string* error);

// The words of a key script that make these keys at these frames (counted
// as Machine::frames_displayed counts them), for a run to be played again.
class KeyScriptRecorder {
 public:
  void Add(int64_t frame, Key key, bool pressed);
  const std::string& script() const { return script_; }

 private:
  std::string script_;
  int64_t frame_ = 0;  // of the last word
};

// Plays a script into a machine, from the program's thread (as its observer),
// its keys meant as HostKeys has them, counted in frames. With
// end_when_used_up, a program that waits for a key once the script has
// nothing left ends the run; max_frames (0: no bound) ends any run.
class ScriptPlayer : public MachineObserver {
 public:
  static constexpr int kUsedUpExitCode = 125;
  // A shot that cannot be written ends the run with this code (EX_CANTCREAT).
  static constexpr int kShotNotWrittenExitCode = 73;
  // Writes a shot; returns false with a message when it cannot.
  using ShotWriter = std::function<bool(const Frame&, const std::string& path, std::string* error)>;

  struct Options {
    bool end_when_used_up = true;
    int64_t max_frames = 0;
    ShotWriter write_shot;
    std::ostream* messages = nullptr;  // the one line that says why a run was ended
  };

  ScriptPlayer(KeyScript script, Options options);

  // Plays the script's first steps (those before its first wait). Called
  // before the run, its keys are there at the boot; otherwise the player
  // starts at the machine's first news.
  void Start(Machine& machine);

  void OnFrame(Machine& machine, int64_t number) override;
  void OnIdle(Machine& machine) override;

  bool used_up() const;
  int64_t frames_seen() const { return frames_seen_; }

 private:
  void Advance(Machine& machine);
  void Send(Machine& machine, HostKeys::Kind kind, Key key);
  [[noreturn]] void End(Machine& machine, int code, const std::string& why);

  KeyScript script_;
  Options options_;
  bool started_ = false;
  size_t next_ = 0;
  int64_t frames_left_ = 0;  // of the wait in progress
  // Steps taken at a rest fall within a frame, which a wait does not count:
  // a key tapped then is held for one whole frame of the program's time.
  bool part_frame_ = false;
  bool waiting_for_idle_ = false;
  const ScriptStep* pending_shot_ = nullptr;
  std::optional<Key> tap_release_;  // released when the tap's frame has passed
  // In frames; each key let go when the script says: no release is ever set
  // for later, so nothing waits for one.
  HostKeys keys_{1, 0, false};
  int64_t frames_seen_ = 0;
  Frame frame_;
};

}  // namespace sg
