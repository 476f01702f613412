#include "key_script.h"

#include <cctype>
#include <charconv>

#include "program_name.h"

namespace sg {
namespace {

// The names a script may give, as the table of keys has them.
std::string KeyNames() {
  std::string names;
  for (const NamedKey& k : kNamedKeys)
    if (k.name.size() > 1) names += std::string(k.name) + " ";
  return names + "and the letters a-z and the digits 0-9";
}

constexpr int64_t kMostFrames = int64_t(1) << 40;  // far beyond any run

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

bool ParseWord(std::string_view word, ScriptStep& step, std::string* error) {
  // Built by appending: g++ 12 at -O3 warns falsely on "\"" + a temporary string.
  std::string quoted = "\"";
  quoted.append(word).append("\"");
  if (std::isdigit(static_cast<unsigned char>(word[0]))) {
    int64_t n = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), n);
    if (ec != std::errc() || end != word.data() + word.size() || n > kMostFrames)
      return Fail(error, "key script: " + quoted + " is not a number of frames");
    step = {.kind = ScriptStep::Kind::kWait, .frames = n};
    return true;
  }
  if (word.starts_with("shot:")) {
    if (word.size() == 5) return Fail(error, "key script: " + quoted + " names no file");
    step = {.kind = ScriptStep::Kind::kShot, .path = std::string(word.substr(5))};
    return true;
  }
  if (Lower(word) == "idle") {
    step = {.kind = ScriptStep::Kind::kIdle};
    return true;
  }
  ScriptStep::Kind kind = ScriptStep::Kind::kTap;
  std::string_view name = word;
  if (word[0] == '+' || word[0] == '-') {
    kind = word[0] == '+' ? ScriptStep::Kind::kPress : ScriptStep::Kind::kRelease;
    name = word.substr(1);
  }
  std::optional<Key> key = KeyByName(Lower(name));
  if (!key)
    return Fail(error, "key script: " + quoted +
                           " is no number, idle, shot:PATH or key; keys are " + KeyNames());
  step = {.kind = kind, .key = *key};
  return true;
}

}  // namespace

std::optional<KeyScript> ParseKeyScript(std::string_view text, std::string* error) {
  KeyScript script;
  size_t i = 0;
  while (i < text.size()) {
    if (IsBlank(text[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    ScriptStep step;
    if (!ParseWord(text.substr(i, end - i), step, error)) return std::nullopt;
    script.push_back(std::move(step));
    i = end;
  }
  return script;
}

void KeyScriptRecorder::Add(int64_t frame, Key key, bool pressed) {
  if (frame > frame_) script_ += std::to_string(frame - frame_) + " ";
  frame_ = frame;
  std::string_view name = KeyName(key);
  script_.append(pressed ? "+" : "-").append(name.empty() ? "?" : name).append(" ");
}

ScriptPlayer::ScriptPlayer(KeyScript script, Options options)
    : script_(std::move(script)), options_(std::move(options)) {}

void ScriptPlayer::Start(Machine& machine) {
  if (started_) return;
  started_ = true;
  Advance(machine);
}

bool ScriptPlayer::used_up() const {
  return next_ == script_.size() && frames_left_ == 0 && !waiting_for_idle_ && !pending_shot_ &&
         !tap_release_;
}

void ScriptPlayer::Send(Machine& machine, HostKeys::Kind kind, Key key) {
  const HostKeys::Event event{kind, key};
  keys_.Take(machine, machine.frames_displayed(), {&event, 1});
}

void ScriptPlayer::Advance(Machine& machine) {
  while (next_ < script_.size()) {
    const ScriptStep& step = script_[next_++];
    switch (step.kind) {
      case ScriptStep::Kind::kPress:
        Send(machine, HostKeys::Kind::kPress, step.key);
        break;
      case ScriptStep::Kind::kRelease:
        Send(machine, HostKeys::Kind::kRelease, step.key);
        break;
      case ScriptStep::Kind::kTap:
        Send(machine, HostKeys::Kind::kPress, step.key);
        tap_release_ = step.key;
        frames_left_ = 1;
        return;
      case ScriptStep::Kind::kWait:
        if (step.frames == 0) break;
        frames_left_ = step.frames;
        return;
      case ScriptStep::Kind::kIdle:
        waiting_for_idle_ = true;
        return;
      case ScriptStep::Kind::kShot:
        pending_shot_ = &step;
        return;
    }
  }
}

void ScriptPlayer::OnFrame(Machine& machine, int64_t number) {
  Start(machine);
  ++frames_seen_;
  if (pending_shot_) {
    machine.vga().ComposeFrame(frame_);
    frame_.number = number;
    std::string error = "no picture writer";
    const std::string& path = pending_shot_->path;
    pending_shot_ = nullptr;
    if (!options_.write_shot || !options_.write_shot(frame_, path, &error))
      End(machine, kShotNotWrittenExitCode, "cannot write " + path + ": " + error);
    Advance(machine);
  } else if (part_frame_) {
    part_frame_ = false;  // the frame was under way when the wait began
  } else if (frames_left_ > 0 && --frames_left_ == 0) {
    if (tap_release_) {
      Send(machine, HostKeys::Kind::kRelease, *tap_release_);
      tap_release_.reset();
    }
    Advance(machine);
  }
  if (options_.max_frames > 0 && frames_seen_ >= options_.max_frames)
    End(machine, kUsedUpExitCode,
        "the limit of --max-frames=" + std::to_string(options_.max_frames) + " was reached");
}

void ScriptPlayer::OnIdle(Machine& machine) {
  Start(machine);
  if (waiting_for_idle_) {
    waiting_for_idle_ = false;
    Advance(machine);
    part_frame_ = true;
  } else if (options_.end_when_used_up && used_up()) {
    End(machine, kUsedUpExitCode, "the key script is used up and the program waits for a key");
  }
}

void ScriptPlayer::End(Machine& machine, int code, const std::string& why) {
  if (options_.messages)
    *options_.messages << ProgramName() << ": ended after " << frames_seen_ << " frames: " << why
                       << std::endl;
  machine.Exit(code);
}

}  // namespace sg
