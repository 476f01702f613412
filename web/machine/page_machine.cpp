// The entry points that the page's script calls: one run of the viewer at a
// time on the page's only thread. The machine keeps its virtual clock, so a
// run in the page is the run `sg --headless` makes of the same keys at the
// same frames; its waits hand control back to the page (Asyncify), which
// resumes them at its next animation frame, or at rest on a key.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos_names.h"
#include "driver/driver.h"
#include "frame.h"
#include "frame_mailbox.h"
#include "keys.h"
#include "machine.h"
#include "video_timing.h"

namespace sg {
namespace {

// What a suspended wait waits for.
enum PageWait : int {
  kNextRefresh = 0,  // the display's next refresh: one more frame
  kRest = 1,         // the program waits for a key: a key, or the blink period
};

// The page's promise (web/page/frames.js): the number of frames the machine
// may display before it hands control back again.
EM_ASYNC_JS(int, sg_page_wait, (int kind), { return await Module.sgPageWait(kind); });

// The key's name in a key script; "?" for one that has none.
std::string ScriptName(Key key) {
  std::string_view name = KeyName(key);
  return name.empty() ? "?" : std::string(name);
}

// The first retrace start strictly after t.
int64_t NextRetraceStart(int64_t t) {
  int64_t k = timing::FrameOf(t);
  return t < timing::RetraceStart(k) ? timing::RetraceStart(k) : timing::RetraceStart(k + 1);
}

// The page's keys, taken in at frame starts as a key script's keys come: a
// key changes at most once a frame, so that a release comes one frame after
// its press at the soonest.
class PageKeys {
 public:
  void Queue(Key key, bool pressed) { queue_.push_back({key, pressed}); }
  void ReleaseAll() {
    for (Key key : held_) queue_.push_back({key, false});
  }
  bool waiting() const { return !queue_.empty(); }
  const std::string& script() const { return script_; }

  void OnFrame(Machine& machine, int64_t number) {
    std::vector<Key> changed;
    while (!queue_.empty()) {
      auto [key, pressed] = queue_.front();
      if (std::find(changed.begin(), changed.end(), key) != changed.end()) break;
      queue_.pop_front();
      auto at = std::find(held_.begin(), held_.end(), key);
      if (pressed == (at != held_.end())) continue;  // already so
      if (pressed) {
        held_.push_back(key);
        machine.keyboard().Press(key, machine.clock().Now());
      } else {
        held_.erase(at);
        machine.keyboard().Release(key, machine.clock().Now());
      }
      changed.push_back(key);
      Log(number, (pressed ? "+" : "-") + ScriptName(key));
    }
  }

 private:
  // The words of a key script that press and release at these frames.
  void Log(int64_t number, const std::string& word) {
    if (number > logged_frame_) script_ += std::to_string(number - logged_frame_) + " ";
    logged_frame_ = number;
    script_ += word + " ";
  }

  struct PageKey {
    Key key;
    bool pressed;
  };
  std::deque<PageKey> queue_;
  std::vector<Key> held_;
  std::string script_;
  int64_t logged_frame_ = -1;
};

// The picture for the canvas: composed at a frame start when what it is made
// of changed, so that the page, which may take it only every few frames,
// always finds the newest, and a picture at rest is composed once.
class PageScreen {
 public:
  void OnFrame(Machine& machine) {
    now_.Take(machine.vga());
    if (composed_ && now_ == shown_) return;
    Compose(machine);
    std::swap(shown_, now_);
  }
  // What the program left when it ended: no frame start shows it.
  void Compose(Machine& machine) {
    machine.vga().ComposeFrame(frame_);
    composed_ = fresh_ = true;
  }
  // The newest picture as 720 x 400 RGBA, or null when it was taken before.
  const uint8_t* Take() {
    if (!std::exchange(fresh_, false)) return nullptr;
    std::array<uint32_t, 256> colour;
    for (int i = 0; i < 256; ++i) {
      auto eight = [](uint8_t six) { return uint32_t((six << 2) | (six >> 4)); };
      // Little-endian: red in the lowest byte, as ImageData keeps it.
      colour[i] = 0xFF000000u | (eight(frame_.dac[i * 3 + 2]) << 16) |
                  (eight(frame_.dac[i * 3 + 1]) << 8) | eight(frame_.dac[i * 3]);
    }
    auto* to = reinterpret_cast<uint32_t*>(rgba_.data());
    for (size_t i = 0; i < frame_.pixels.size(); ++i) to[i] = colour[frame_.pixels[i]];
    return rgba_.data();
  }

 private:
  Frame frame_;
  FrameInputs now_, shown_;
  bool composed_ = false, fresh_ = false;
  std::vector<uint8_t> rgba_ = std::vector<uint8_t>(size_t(Frame::kWidth) * Frame::kHeight * 4);
};

// Paces the machine by the page: one frame a refresh while the picture
// moves, and nothing at rest until a key comes or the blink period passes.
class PagePacer : public MachineObserver {
 public:
  PagePacer(PageKeys& keys, PageScreen& screen) : keys_(keys), screen_(screen) {}
  void Stop() { stop_ = true; }

  void OnFrame(Machine& machine, int64_t number) override {
    screen_.OnFrame(machine);
    keys_.OnFrame(machine, number);
  }

  void OnIdle(Machine& machine) override {
    // The release waits next, unless a key's interrupt is taken first.
    rest_next_ = machine.pic().Pending() != 1;
    if (rest_next_ && !resting_) {
      resting_ = true;
      rest_began_ = machine.frames_displayed();
    }
  }

  // Before each jump of the clock: once the frames the page allowed are
  // shown, a wait that would reach the next retrace start is suspended until
  // the page allows more.
  void Wait(Machine& machine, int64_t now, int64_t until) {
    bool rest = std::exchange(rest_next_, false);
    if (!rest) resting_ = false;
    if (until < NextRetraceStart(now) || machine.frames_displayed() < allowed_) return;
    // The last moves of the view show from the next frame on: that frame
    // comes first, at the display's pace, and then the page rests.
    bool shown = machine.frames_displayed() > rest_began_;
    int frames = sg_page_wait(resting_ && shown && !keys_.waiting() ? kRest : kNextRefresh);
    if (stop_) machine.Exit(0);
    allowed_ = machine.frames_displayed() + std::max(frames, 1);
  }

 private:
  PageKeys& keys_;
  PageScreen& screen_;
  int64_t allowed_ = 1;
  bool rest_next_ = false;  // the wait that comes next is a release at rest
  bool resting_ = false;    // the program has waited for nothing but keys since
  int64_t rest_began_ = 0;  // frames displayed when it began to
  bool stop_ = false;
};

struct PageRun {
  std::unique_ptr<Machine> machine;
  PageKeys keys;
  PageScreen screen;
  PagePacer pacer{keys, screen};
  bool running = false;
};

std::unique_ptr<PageRun> g_run;

}  // namespace
}  // namespace sg

using sg::g_run;

extern "C" {

// Runs the viewer on a fresh machine with this DOS command line, its current
// directory `directory` (the page's files); returns the exit code once the
// program ends. Only one run at a time: -1 while one is under way.
EMSCRIPTEN_KEEPALIVE int sg_web_run(const char* command_tail, const char* directory) {
  using namespace sg;
  if (g_run && g_run->running) return -1;
  g_run = std::make_unique<PageRun>();
  g_run->machine = std::make_unique<Machine>(
      MachineOptions{.command_tail = command_tail, .directory = directory});
  g_run->machine->SetObserver(&g_run->pacer);
  g_run->machine->clock().SetJumpHook([run = g_run.get()](int64_t now, int64_t until) {
    run->pacer.Wait(*run->machine, now, until);
  });
  g_run->running = true;
  int code = g_run->machine->Run(ViewerMain);
  g_run->running = false;
  g_run->screen.Compose(*g_run->machine);
  return code;
}

// A key of the page's keyboard by its set-1 make code, E0h-prefixed or not.
EMSCRIPTEN_KEEPALIVE void sg_web_key(int make, int extended, int pressed) {
  if (g_run && g_run->running && make > 0 && make < 0x80)
    g_run->keys.Queue({uint8_t(make), extended != 0}, pressed != 0);
}

// Every held key let go (the page lost the focus).
EMSCRIPTEN_KEEPALIVE void sg_web_release_all() {
  if (g_run && g_run->running) g_run->keys.ReleaseAll();
}

// The newest frame not taken yet, as 720 x 400 RGBA, or null when the
// picture has not changed. After a run: the screen the program left.
EMSCRIPTEN_KEEPALIVE const uint8_t* sg_web_take_frame() {
  return g_run ? g_run->screen.Take() : nullptr;
}

// The page's keys so far as a key script of `sg --keys`, to replay its run.
EMSCRIPTEN_KEEPALIVE const char* sg_web_key_script() {
  return g_run ? g_run->keys.script().c_str() : "";
}

// Ends the run under way as DOS ends a program, at its next wait.
EMSCRIPTEN_KEEPALIVE void sg_web_stop() {
  if (g_run && g_run->running) g_run->pacer.Stop();
}

// The files of a host directory as DOS lists them: one line each, the host
// name, a tab, the DOS name (an 8.3 alias where the host name is not one).
EMSCRIPTEN_KEEPALIVE const char* sg_web_dos_names(const char* directory) {
  static std::string lines;
  lines.clear();
  for (const auto& entry : sg::dos_names::List(directory))
    lines += entry.host.filename().native() + "\t" + entry.dos_name + "\n";
  return lines.c_str();
}

// Frames the machine has displayed in this run.
EMSCRIPTEN_KEEPALIVE double sg_web_frames() {
  return g_run ? double(g_run->machine->frames_displayed()) : 0;
}

}  // extern "C"
