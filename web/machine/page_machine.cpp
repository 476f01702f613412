// The entry points that the page's script calls: one run of the viewer at a
// time on the page's only thread. The machine keeps its virtual clock, so a
// run in the page is the run `sg --headless` makes of the same keys at the
// same frames; its waits hand control back to the page (Asyncify), which
// resumes them at its next animation frame, or at rest on a key.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "art/as_made.h"
#include "art/file_kind.h"
#include "art/shown_file.h"
#include "dos/dos_names.h"
#include "driver/driver.h"
#include "host_keys.h"
#include "machine.h"
#include "output/frame_mailbox.h"
#include "page_keys.h"
#include "pc/keys.h"
#include "pc/vga/frame.h"
#include "pc/video_timing.h"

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

// The first retrace start strictly after t.
int64_t NextRetraceStart(int64_t t) {
  int64_t k = timing::FrameOf(t);
  return t < timing::RetraceStart(k) ? timing::RetraceStart(k) : timing::RetraceStart(k + 1);
}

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
  // The newest picture as 720 x 400 RGBA, or null when it was taken before;
  // one of 8-dot characters (640 wide) in its middle.
  const uint8_t* Take() {
    if (!std::exchange(fresh_, false)) return nullptr;
    taken_aspect_ = frame_.aspect_4_3;
    taken_aspect_height_ = frame_.AspectHeight();
    std::array<uint32_t, 256> colour;
    for (int i = 0; i < 256; ++i) {
      // Little-endian: red in the lowest byte, as ImageData keeps it.
      colour[i] = 0xFF000000u | uint32_t(DacEightBits(frame_.dac[i * 3 + 2])) << 16 |
                  uint32_t(DacEightBits(frame_.dac[i * 3 + 1])) << 8 |
                  DacEightBits(frame_.dac[i * 3]);
    }
    auto* to = reinterpret_cast<uint32_t*>(rgba_.data());
    const size_t width = size_t(frame_.width), margin = (size_t(Frame::kWidth) - width) / 2;
    std::fill_n(to, rgba_.size() / 4, 0xFF000000u);
    for (size_t y = 0; y < size_t(Frame::kHeight); ++y)
      for (size_t x = 0; x < width; ++x)
        to[y * Frame::kWidth + margin + x] = colour[frame_.pixels[y * width + x]];
    return rgba_.data();
  }
  // Whether the picture taken last is to be looked at in 4:3.
  bool taken_aspect() const { return taken_aspect_; }
  int taken_aspect_height() const { return taken_aspect_height_; }

 private:
  Frame frame_;
  FrameInputs now_, shown_;
  bool composed_ = false, fresh_ = false, taken_aspect_ = false;
  int taken_aspect_height_ = Frame{}.AspectHeight();
  std::vector<uint8_t> rgba_ = std::vector<uint8_t>(size_t(Frame::kWidth) * Frame::kHeight * 4);
};

// Paces the machine by the page: one frame a refresh while the picture
// moves, and nothing at rest until a key comes or the blink period passes.
class PagePacer : public MachineObserver {
 public:
  PagePacer(PageKeys& keys, PageScreen& screen) : keys_(keys), screen_(screen) {}
  void Stop() { stop_ = true; }

  void OnFrame(Machine& machine, int64_t) override {
    // Another run's keys played again show nothing until they are done.
    if (!keys_.replaying(machine.frames_displayed())) screen_.OnFrame(machine);
    keys_.OnFrame(machine);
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
    if (keys_.replaying(machine.frames_displayed())) return;  // as fast as it goes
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

// The page's news of the file shown: its name and what its SAUCE record
// says, as the window's title has them.
EM_JS(void, sg_page_shown,
      (const char* title, const char* host_name, const char* dos_name, const char* date,
       const char* comments),
      {
        if (Module.sgPageShown)
          Module.sgPageShown(UTF8ToString(title), UTF8ToString(host_name), UTF8ToString(dos_name),
                             UTF8ToString(date), UTF8ToString(comments));
      });

// Told which file the program opened, tells the page what is shown of it
// once for each file shown (the program opens a file again for its size).
class PageCaption : public ChainedObserver {
 public:
  // as_made: told of each open before this, what the file asks for.
  explicit PageCaption(const AsMade& as_made) : as_made_(as_made) {}

  void OnFileOpened(Machine& m, const DosOpenRecord& record,
                    const std::filesystem::path& host) override {
    if (record.error == 0 && !host.empty() && host != last_) {
      last_ = host;
      const ShownFile shown = ShownFileOf(m, record, host, as_made_);
      std::string comments;
      if (shown.sauce)
        for (const std::string& line : shown.sauce->comments) comments += line + "\n";
      sg_page_shown(shown.title.c_str(), shown.name.c_str(), record.name.c_str(),
                    shown.sauce ? shown.sauce->date.c_str() : "", comments.c_str());
    }
    ChainedObserver::OnFileOpened(m, record, host);
  }

 private:
  const AsMade& as_made_;
  std::filesystem::path last_;
};

// The console's lines as the program writes them, for the last of them.
class ConsoleLines : public std::streambuf {
 public:
  // The last line that has any text.
  std::string Last() const {
    std::string text = text_;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
      text.pop_back();
    size_t start = text.find_last_of("\r\n");
    return start == std::string::npos ? text : text.substr(start + 1);
  }

 protected:
  int overflow(int c) override {
    if (c != traits_type::eof()) {
      char ch = char(c);
      Keep(std::string_view(&ch, 1));
    }
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    Keep(std::string_view(s, size_t(n)));
    return n;
  }

 private:
  // Only the tail matters: a few lines of it are kept.
  void Keep(std::string_view s) {
    text_.append(s);
    if (text_.size() > 4096) text_.erase(0, text_.size() - 1024);
  }
  std::string text_;
};

struct PageRun {
  ConsoleLines console;
  std::ostream console_stream{&console};
  std::unique_ptr<Machine> machine;
  PageKeys keys;
  PageScreen screen;
  PagePacer pacer{keys, screen};
  AsMade as_made;
  PageCaption shown{as_made};
  bool running = false;
  explicit PageRun(bool follow) : as_made(follow) {}
};

std::unique_ptr<PageRun> g_run;
bool g_as_made = true;  // the page's "as made" checkbox

}  // namespace
}  // namespace sg

using sg::g_run;

extern "C" {

// Runs the viewer on a fresh machine with this DOS command line, its current
// directory `directory` (the page's files); returns the exit code once the
// program ends. Only one run at a time: -1 while one is under way. A run
// given another's key script (sg_web_key_script) and frames plays them again
// first, as fast as it goes, and so comes to the same place.
EMSCRIPTEN_KEEPALIVE int sg_web_run(const char* command_tail, const char* directory,
                                    const char* replay_script, double replay_frames) {
  using namespace sg;
  if (g_run && g_run->running) return -1;
  g_run = std::make_unique<PageRun>(g_as_made);
  if (replay_script && *replay_script)
    g_run->keys.PlayAgain(replay_script, int64_t(std::max(replay_frames, 0.0)));
  g_run->machine =
      std::make_unique<Machine>(MachineOptions{.command_tail = command_tail,
                                               .directory = directory,
                                               .console_echo = &g_run->console_stream});
  g_run->machine->SetObserver(&g_run->pacer);
  g_run->machine->clock().SetJumpHook([run = g_run.get()](int64_t now, int64_t until) {
    run->pacer.Wait(*run->machine, now, until);
  });
  g_run->shown.Attach(*g_run->machine);
  g_run->as_made.Attach(*g_run->machine);
  g_run->running = true;
  int code = g_run->machine->Run(ViewerMain);
  g_run->running = false;
  g_run->screen.Compose(*g_run->machine);
  return code;
}

// Whether the next run sets the PC up for each file as its maker saw it.
EMSCRIPTEN_KEEPALIVE void sg_web_set_as_made(int on) {
  sg::g_as_made = on != 0;
}

// The machine's keys, for the page to look its keys up in: one line each,
// the name, a tab, the make code, a tab, 1 when it comes behind E0h.
EMSCRIPTEN_KEEPALIVE const char* sg_web_key_table() {
  static std::string lines;
  lines.clear();
  for (const sg::NamedKey& k : sg::kNamedKeys)
    lines += std::string(k.name) + "\t" + std::to_string(k.key.make) + "\t" +
             (k.key.extended ? "1" : "0") + "\n";
  return lines.c_str();
}

// A key of the page's keyboard by its set-1 make code, E0h-prefixed or not.
EMSCRIPTEN_KEEPALIVE void sg_web_key(int make, int extended, int pressed) {
  const sg::Key key{uint8_t(make), extended != 0};
  if (!g_run || !g_run->running || make <= 0 || make >= 0x80) return;
  g_run->keys.Queue(pressed != 0 ? sg::HostKeys::Kind::kPress : sg::HostKeys::Kind::kRelease, key);
}

// Whether keys the page sent are still to be taken in or let go: a step of
// the list waits for them.
EMSCRIPTEN_KEEPALIVE int sg_web_keys_waiting() {
  return g_run && g_run->running && g_run->keys.waiting() ? 1 : 0;
}

// Down (direction > 0) or Up held for this many frames, the other let go:
// a drag on the picture, whose speed chooses how long.
EMSCRIPTEN_KEEPALIVE void sg_web_scroll(int direction, int frames) {
  if (g_run && g_run->running) g_run->keys.Queue(sg::ArrowHeld(direction, frames));
}

// The mouse wheel as the window has it (notches toward the user > 0).
EMSCRIPTEN_KEEPALIVE void sg_web_wheel(int notches) {
  if (g_run && g_run->running) g_run->keys.Queue(sg::WheelNotches(notches));
}

// Every held key let go (the page lost the focus).
EMSCRIPTEN_KEEPALIVE void sg_web_release_all() {
  if (g_run && g_run->running) g_run->keys.Queue(sg::HostKeys::Kind::kReleaseAll);
}

// The newest frame not taken yet, as 720 x 400 RGBA, or null when the
// picture has not changed. After a run: the screen the program left.
EMSCRIPTEN_KEEPALIVE const uint8_t* sg_web_take_frame() {
  return g_run ? g_run->screen.Take() : nullptr;
}

// Whether the frame taken last asks to be shown 4:3 (a file shown as made
// that asks for the legacy aspect).
EMSCRIPTEN_KEEPALIVE int sg_web_frame_aspect() {
  return g_run && g_run->screen.taken_aspect() ? 1 : 0;
}

// The frame taken last's height shown at 4:3 on the 720-wide canvas, its
// width as it is: 480 for 8-dot characters (640 wide), 540 for 9.
EMSCRIPTEN_KEEPALIVE int sg_web_frame_aspect_height() {
  return g_run ? g_run->screen.taken_aspect_height() : sg::Frame{}.AspectHeight();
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

// What a file of the page's is when its first bytes say it is no art at all
// ("a PNG picture"), or "" (NotTextKind).
EMSCRIPTEN_KEEPALIVE const char* sg_web_file_kind(const char* path) {
  static std::string kind;
  std::array<uint8_t, sg::kKindHeadBytes> head{};
  std::ifstream file(path, std::ios::binary);
  file.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
  kind =
      sg::NotTextKind(std::span(head).first(size_t(std::max<std::streamsize>(file.gcount(), 0))));
  return kind.c_str();
}

// The last line the program wrote on the console (its exit line, or why it
// could not start), once the run has ended.
EMSCRIPTEN_KEEPALIVE const char* sg_web_last_line() {
  static std::string line;
  line = g_run && !g_run->running ? g_run->console.Last() : "";
  return line.c_str();
}

// The place of the file shown among the viewer's files, as its status row
// says it: its number and the count, or 0 when no run is under way.
EMSCRIPTEN_KEEPALIVE int sg_web_file_index() {
  return g_run && g_run->running ? FileIndex : 0;
}
EMSCRIPTEN_KEEPALIVE int sg_web_file_count() {
  return g_run && g_run->running ? FileCount : 0;
}

// Frames the machine has displayed in this run.
EMSCRIPTEN_KEEPALIVE double sg_web_frames() {
  return g_run ? double(g_run->machine->frames_displayed()) : 0;
}

}  // extern "C"
