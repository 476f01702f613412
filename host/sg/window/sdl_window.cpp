// The window: SDL2 on this thread, the program on its own, one mailbox of
// frames and the machine's key post between them.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "art/as_made.h"
#include "art/shown_file.h"
#include "display_lost.h"
#include "dos/archive_file.h"
#include "end_request.h"
#include "file_warnings.h"
#include "gl_probe.h"
#include "headless.h"
#include "host_keys.h"
#include "key_script.h"
#include "machine.h"
#include "output/frame_mailbox.h"
#include "presenter.h"
#include "program_name.h"
#include "window.h"
#include "window_settings.h"

namespace sg {
namespace {

// Closing the window asks the program to end as Esc does; a program that
// does not end within this time is left.
constexpr auto kCloseGrace = std::chrono::seconds(3);

struct HostKey {
  SDL_Scancode code;
  Key key;
};

// By the machine's names of the keys. The main keyboard's = and - set the
// brightness as the keypad's + and - do, for keyboards without a keypad.
constexpr HostKey kHostKeys[] = {
    {SDL_SCANCODE_ESCAPE, NamedKeyOf("esc")},
    {SDL_SCANCODE_RETURN, NamedKeyOf("enter")},
    {SDL_SCANCODE_KP_ENTER, NamedKeyOf("kpenter")},
    {SDL_SCANCODE_SPACE, NamedKeyOf("space")},
    {SDL_SCANCODE_UP, NamedKeyOf("up")},
    {SDL_SCANCODE_DOWN, NamedKeyOf("down")},
    {SDL_SCANCODE_LEFT, NamedKeyOf("left")},
    {SDL_SCANCODE_RIGHT, NamedKeyOf("right")},
    {SDL_SCANCODE_PAGEUP, NamedKeyOf("pgup")},
    {SDL_SCANCODE_PAGEDOWN, NamedKeyOf("pgdn")},
    {SDL_SCANCODE_HOME, NamedKeyOf("home")},
    {SDL_SCANCODE_END, NamedKeyOf("end")},
    {SDL_SCANCODE_INSERT, NamedKeyOf("ins")},
    {SDL_SCANCODE_DELETE, NamedKeyOf("del")},
    {SDL_SCANCODE_KP_8, NamedKeyOf("kpup")},
    {SDL_SCANCODE_KP_2, NamedKeyOf("kpdown")},
    {SDL_SCANCODE_KP_4, NamedKeyOf("kpleft")},
    {SDL_SCANCODE_KP_6, NamedKeyOf("kpright")},
    {SDL_SCANCODE_KP_9, NamedKeyOf("kppgup")},
    {SDL_SCANCODE_KP_3, NamedKeyOf("kppgdn")},
    {SDL_SCANCODE_KP_7, NamedKeyOf("kphome")},
    {SDL_SCANCODE_KP_1, NamedKeyOf("kpend")},
    {SDL_SCANCODE_KP_5, NamedKeyOf("kp5")},
    {SDL_SCANCODE_KP_0, NamedKeyOf("kpins")},
    {SDL_SCANCODE_KP_PERIOD, NamedKeyOf("kpdel")},
    {SDL_SCANCODE_KP_PLUS, NamedKeyOf("kpplus")},
    {SDL_SCANCODE_KP_MINUS, NamedKeyOf("kpminus")},
    {SDL_SCANCODE_EQUALS, NamedKeyOf("kpplus")},
    {SDL_SCANCODE_MINUS, NamedKeyOf("kpminus")},
};

std::optional<Key> PcKey(SDL_Scancode code, SDL_Keycode symbol) {
  for (const auto& k : kHostKeys)
    if (k.code == code) return k.key;
  // The main keyboard's + (and =) and - by symbol too, wherever a layout
  // puts them.
  if (symbol == SDLK_PLUS || symbol == SDLK_EQUALS) return NamedKeyOf("kpplus");
  if (symbol == SDLK_MINUS) return NamedKeyOf("kpminus");
  // Letters and digits by name, so that they share the script's codes.
  char name[2] = {0, 0};
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z)
    name[0] = char('a' + (code - SDL_SCANCODE_A));
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9)
    name[0] = char('1' + (code - SDL_SCANCODE_1));
  if (code == SDL_SCANCODE_0) name[0] = '0';
  if (name[0]) return KeyByName(name);
  return std::nullopt;
}

// The largest whole scale at which the picture fits the usable desktop.
int FittingScale(int width, int height) {
  SDL_Rect bounds;
  if (SDL_GetDisplayUsableBounds(0, &bounds) != 0) return 1;
  // Leave room for the window's frame.
  return std::max(1, std::min((bounds.w - 16) / width, (bounds.h - 48) / height));
}

struct SdlSession {
  SDL_Window* window = nullptr;
  std::unique_ptr<Presenter> presenter;
  ~SdlSession() {
    presenter.reset();
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }
};

// SDL falls back on drivers that show nothing; only a driver asked for by
// name may be one of those.
bool HasDisplay(std::string& why) {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  const bool x11 = std::getenv("DISPLAY"), wayland = std::getenv("WAYLAND_DISPLAY");
  if (!asked && !x11 && !wayland) {
    why = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return false;
  }
  // Only the kinds of display the environment names are tried: a Wayland
  // client library asked without one prints its own complaint first.
  if (!asked)
    SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 && wayland ? "x11,wayland" : x11 ? "x11" : "wayland");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    why = SDL_GetError();
    if (!asked && x11) why += std::string(", DISPLAY=") + std::getenv("DISPLAY");
    return false;
  }
  std::string driver = SDL_GetCurrentVideoDriver();
  if (!asked && (driver == "offscreen" || driver == "dummy")) {
    SDL_Quit();
    why = "SDL found no display";
    return false;
  }
  return true;
}

// With --refresh=host the machine's clock runs at the display's pace, so that
// every emulated frame meets one refresh of the display: scrolling at constant
// speed then shows no frame twice. Unknown rates keep the VGA's own.
double ClockRate(SDL_Window* window, bool refresh_host) {
  if (!refresh_host) return 1.0;
  SDL_DisplayMode mode;
  int display = SDL_GetWindowDisplayIndex(window);
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0)
    return 1.0;
  return mode.refresh_rate / 70.086;
}

// Names what is shown in the title: told on the program's thread which file
// the program opened, it reads the file's SAUCE record there and hands the
// title to the window's thread.
class TitleWatcher : public ChainedObserver {
 public:
  // as_made: told of each open before this, what the file asks for.
  TitleWatcher(std::function<void()> notify, const AsMade& as_made)
      : notify_(std::move(notify)), as_made_(as_made) {}

  void OnFileOpened(Machine& m, const DosOpenRecord& record,
                    const std::filesystem::path& host) override {
    std::string title = ShownFileOf(m, record, host, as_made_).title;
    if (title != last_) {
      last_ = title;
      {
        std::lock_guard lock(mutex_);
        title_ = title;
      }
      notify_();
    }
    ChainedObserver::OnFileOpened(m, record, host);
  }

  // Window's side.
  std::string Take() {
    std::lock_guard lock(mutex_);
    return title_;
  }

 private:
  std::function<void()> notify_;
  const AsMade& as_made_;
  std::string last_;  // program's side
  std::mutex mutex_;
  std::string title_;
};

// Host keys, the wheel and the window's own keys: F11 and Alt+Enter switch
// fullscreen, F10 whether the picture fills the window; they never reach the
// program, nor does Alt.
class HostKeys {
 public:
  HostKeys(SDL_Window* window, Machine& machine) : window_(window), machine_(machine) {}

  void OnKey(const SDL_KeyboardEvent& e) {
    bool down = e.type == SDL_KEYDOWN;
    SDL_Scancode code = e.keysym.scancode;
    bool enter = code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER;
    if (down && !e.repeat &&
        (code == SDL_SCANCODE_F11 || (enter && (e.keysym.mod & KMOD_ALT) != 0))) {
      ToggleFullscreen();
      return;
    }
    if (code == SDL_SCANCODE_F10) {
      fill_switched_ |= down && !e.repeat;
      return;
    }
    if (e.repeat) return;
    if (auto key = PcKey(code, e.keysym.sym)) machine_.PostKey(*key, down);
  }

  void OnWheel(const SDL_MouseWheelEvent& e) {
    // SDL counts notches away from the user.
    int away = e.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.y : e.y;
    machine_.PostKeys(WheelNotches(-away));
  }

  // A change of fullscreen shows the last frame again.
  bool TakeRepaint() { return std::exchange(repaint_, false); }
  // Whether F10 asked for the other way to fill the window since the last call.
  bool TakeFillSwitch() { return std::exchange(fill_switched_, false); }

 private:
  void ToggleFullscreen() {
    bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    repaint_ = true;
  }

  SDL_Window* window_;
  Machine& machine_;
  bool repaint_ = false, fill_switched_ = false;
};

// The events by which the program's thread wakes the window's.
struct WindowEvents {
  Uint32 frame = SDL_RegisterEvents(1);
  Uint32 title = SDL_RegisterEvents(1);
  Uint32 ended = SDL_RegisterEvents(1);
  static void Push(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    SDL_PushEvent(&e);
  }
};

// The window with the presenter that suits the display, showing black; false
// after saying why there is none.
bool OpenWindow(const HostOptions& options, bool fill, SdlSession& sdl, std::ostream& err) {
  // A renderer asked for by name (--renderer, SDL_RENDER_DRIVER) is used as
  // asked; otherwise what draws GL on the display decides.
  const bool some_display =
      std::getenv("SDL_VIDEODRIVER") || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  bool own_scaling = options.renderer == "software";
  if (options.renderer == "auto")
    own_scaling = some_display && !std::getenv("SDL_RENDER_DRIVER") && GlIsSoftware();
  std::string why;
  if (!HasDisplay(why)) {
    err << ProgramName() << ": no display for a window (" << why << "); run " << ProgramName()
        << " --headless to go without one" << std::endl;
    return false;
  }
  // Before there is a window: from then on, the display may go.
  EndWhenTheDisplayIsLost();
  const LogicalSize size = LogicalSize::Of(Frame{}, options.aspect);
  const int scale = options.scale > 0 ? options.scale : FittingScale(size.width, size.height);
  if (own_scaling) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Hidden until the program opens a file to show: one that ends before
  // (no file found, no EMS) says why on its console and shows no window.
  Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN |
                 (options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  sdl.window = SDL_CreateWindow("Scrollglass", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                size.width * scale, size.height * scale, flags);
  if (sdl.window) sdl.presenter = MakePresenter(sdl.window, options.aspect, own_scaling, fill);
  if (!sdl.presenter || !sdl.presenter->Show(Frame{})) {
    err << ProgramName() << ": cannot open a window (" << SDL_GetError() << "); run "
        << ProgramName() << " --headless to go without one" << std::endl;
    return false;
  }
  return true;
}

// The window's thread while the program runs: frames, keys, titles and the
// program's end all arrive as SDL events.
class EventLoop {
 public:
  EventLoop(SdlSession& sdl, Machine& machine, FrameMailbox& mailbox, TitleWatcher& titles,
            const WindowEvents& events, bool aspect, bool fill, std::ostream& err)
      : aspect_(aspect),
        fill_(fill),
        sdl_(sdl),
        machine_(machine),
        mailbox_(mailbox),
        titles_(titles),
        events_(events),
        err_(err),
        keys_(sdl.window, machine) {}

  void Run(const std::atomic<bool>& ended) {
    Frame shown;  // the last frame shown, black until the first comes
    while (!ended.load()) {
      SDL_Event e;
      bool repaint = false;
      if (SDL_WaitEventTimeout(&e, 100)) {
        do repaint |= Handle(e);
        while (SDL_PollEvent(&e));
      }
      if (EndSignal() != 0) Close();  // a signal ends the run as closing the window does
      if (close_deadline_ && std::chrono::steady_clock::now() > *close_deadline_) {
        err_ << ProgramName()
             << ": the program did not end within 3 seconds of closing the window; leaving it"
             << std::endl;
        std::cout.flush();
        std::_Exit(0);
      }
      if (keys_.TakeFillSwitch()) {
        // Kept for the next run, as the page keeps its box.
        fill_ = !fill_;
        sdl_.presenter->SetFill(fill_);
        WindowSettings{.fill = fill_}.Save(WindowSettings::File());
        repaint = true;
      }
      bool taken = mailbox_.Take(shown);
      if (taken) GrowFor(shown);
      if (taken || repaint || keys_.TakeRepaint()) sdl_.presenter->Show(shown);
    }
  }

 private:
  // A window of the user's own size stays so; one too short for a picture
  // that asks for 4:3 (a file shown as made) grows to hold it at its scale.
  void GrowFor(const Frame& frame) {
    LogicalSize size = LogicalSize::Of(frame, aspect_);
    if (size == last_size_) return;
    last_size_ = size;
    if (SDL_GetWindowFlags(sdl_.window) &
        (SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN))
      return;
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl_.window, &w, &h);
    int scale = std::max(1, w / Frame::kWidth);
    if (h < size.height * scale)
      SDL_SetWindowSize(sdl_.window, std::max(w, size.width * scale), size.height * scale);
  }

  // Whether the event asks for the last frame again.
  bool Handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        Close();
        return false;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        keys_.OnKey(e.key);
        return false;
      case SDL_MOUSEWHEEL:
        keys_.OnWheel(e.wheel);
        return false;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_FOCUS_LOST:
            machine_.PostReleaseAll();  // Esc, once pressed, stays held
            return false;
          // The view may be at rest, with no new frame to come: the last
          // one is shown again.
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_RESIZED:
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_MAXIMIZED:
            return true;
        }
        return false;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        return true;
      default:
        if (e.type != events_.title) return false;
        SDL_SetWindowTitle(sdl_.window, titles_.Take().c_str());
        // The first title comes with the first file the program opens.
        if (!close_deadline_ && (SDL_GetWindowFlags(sdl_.window) & SDL_WINDOW_HIDDEN)) {
          SDL_ShowWindow(sdl_.window);
          return true;
        }
        return false;
    }
  }

  // Esc held, never released, until the program takes it and ends (also
  // where it looks at its keys only after a transition).
  void Close() {
    if (close_deadline_) return;
    SDL_HideWindow(sdl_.window);
    machine_.PostKey(NamedKeyOf("esc"), true);
    close_deadline_ = std::chrono::steady_clock::now() + kCloseGrace;
  }

  const bool aspect_;
  bool fill_;
  LogicalSize last_size_;
  SdlSession& sdl_;
  Machine& machine_;
  FrameMailbox& mailbox_;
  TitleWatcher& titles_;
  const WindowEvents& events_;
  std::ostream& err_;
  HostKeys keys_;
  std::optional<std::chrono::steady_clock::time_point> close_deadline_;
};

}  // namespace

int RunWindow(const HostOptions& options, const std::function<void()>& viewer, std::ostream& err) {
  SdlSession sdl;
  const bool fill = options.fill.value_or(WindowSettings::Load(WindowSettings::File()).fill);
  if (!OpenWindow(options, fill, sdl, err)) return kExitNoWindow;

  Machine machine({.ems_pages = options.ems_pages,
                   .command_tail = options.command_tail,
                   .directory = options.directory,
                   .archive = options.archive,
                   .real_time = true,
                   .clock_rate = ClockRate(sdl.window, options.refresh_host),
                   .console_echo = &std::cout,
                   .fail_call = options.fail_call,
                   .listings = options.listings});
  std::optional<ScriptPlayer> player;
  if (options.has_script || options.max_frames_given)
    player.emplace(
        options.script,
        ScriptPlayer::Options{.end_when_used_up = false,
                              .max_frames = options.max_frames_given ? options.max_frames : 0,
                              .write_shot = WriteShot,
                              .messages = &err});
  const WindowEvents events;
  FrameMailbox mailbox;
  mailbox.OnPut([&events] { WindowEvents::Push(events.frame); });
  FrameFeeder feeder(mailbox, player ? &*player : nullptr);
  AsMade as_made(options.as_made);  // first to hear of each open
  TitleWatcher titles([&events] { WindowEvents::Push(events.title); }, as_made);
  machine.SetObserver(&feeder);
  titles.Attach(machine);
  FileWarnings warnings(err);
  warnings.Attach(machine);
  TellWhatIsNotAsMade(as_made, err);
  as_made.Attach(machine);
  if (player) player->Start(machine);

  std::atomic<bool> ended{false};
  int code = 0;
  std::thread program([&] {
    code = machine.Run(viewer);
    ended.store(true);
    WindowEvents::Push(events.ended);
  });
  EventLoop(sdl, machine, mailbox, titles, events, options.aspect, fill, err).Run(ended);
  program.join();
  return code;
}

}  // namespace sg
