// The window: SDL2 on this thread, the program on its own, one mailbox of
// frames and the machine's key post between them.
#include <SDL.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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

#include "file_warnings.h"
#include "frame_mailbox.h"
#include "headless.h"
#include "key_script.h"
#include "machine.h"
#include "sauce.h"
#include "window.h"

namespace sg {
namespace {

// Closing the window asks the program to end as Esc does; a program that
// does not end within this time is left.
constexpr auto kCloseGrace = std::chrono::seconds(3);
// A VGA monitor shows the 720 x 400 picture at 4:3.
constexpr int kAspectHeight = 540;

struct HostKey {
  SDL_Scancode code;
  Key key;
};

// The cursor block and keypad Enter come behind E0h; the keypad's own keys
// (NumLock or not) do not.
constexpr HostKey kHostKeys[] = {
    {SDL_SCANCODE_ESCAPE, {0x01, false}},    {SDL_SCANCODE_RETURN, {0x1C, false}},
    {SDL_SCANCODE_KP_ENTER, {0x1C, true}},   {SDL_SCANCODE_SPACE, {0x39, false}},
    {SDL_SCANCODE_UP, {0x48, true}},         {SDL_SCANCODE_DOWN, {0x50, true}},
    {SDL_SCANCODE_LEFT, {0x4B, true}},       {SDL_SCANCODE_RIGHT, {0x4D, true}},
    {SDL_SCANCODE_PAGEUP, {0x49, true}},     {SDL_SCANCODE_PAGEDOWN, {0x51, true}},
    {SDL_SCANCODE_HOME, {0x47, true}},       {SDL_SCANCODE_END, {0x4F, true}},
    {SDL_SCANCODE_INSERT, {0x52, true}},     {SDL_SCANCODE_DELETE, {0x53, true}},
    {SDL_SCANCODE_KP_8, {0x48, false}},      {SDL_SCANCODE_KP_2, {0x50, false}},
    {SDL_SCANCODE_KP_4, {0x4B, false}},      {SDL_SCANCODE_KP_6, {0x4D, false}},
    {SDL_SCANCODE_KP_9, {0x49, false}},      {SDL_SCANCODE_KP_3, {0x51, false}},
    {SDL_SCANCODE_KP_7, {0x47, false}},      {SDL_SCANCODE_KP_1, {0x4F, false}},
    {SDL_SCANCODE_KP_5, {0x4C, false}},      {SDL_SCANCODE_KP_0, {0x52, false}},
    {SDL_SCANCODE_KP_PERIOD, {0x53, false}}, {SDL_SCANCODE_KP_PLUS, {0x4E, false}},
    {SDL_SCANCODE_KP_MINUS, {0x4A, false}},  {SDL_SCANCODE_EQUALS, {0x4E, false}},
    {SDL_SCANCODE_MINUS, {0x4A, false}},
};

std::optional<Key> PcKey(SDL_Scancode code, SDL_Keycode symbol) {
  for (const auto& k : kHostKeys)
    if (k.code == code) return k.key;
  // The main keyboard's + (and =) and - set the brightness as the keypad's
  // do, for keyboards without a keypad; by symbol too, wherever a layout
  // puts them.
  if (symbol == SDLK_PLUS || symbol == SDLK_EQUALS) return Key{0x4E, false};
  if (symbol == SDLK_MINUS) return Key{0x4A, false};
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

// The frame's DAC as 0xAARRGGBB, or as a surface's own pixel values.
std::array<uint32_t, 256> Colours(const Frame& frame, const SDL_PixelFormat* format) {
  std::array<uint32_t, 256> colour;
  auto eight = [](uint8_t six) { return uint8_t((six << 2) | (six >> 4)); };
  for (int i = 0; i < 256; ++i) {
    uint8_t r = eight(frame.dac[i * 3]), g = eight(frame.dac[i * 3 + 1]),
            b = eight(frame.dac[i * 3 + 2]);
    colour[i] = format ? SDL_MapRGB(format, r, g, b)
                       : 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
  }
  return colour;
}

// Where the picture goes in a window of this size: the largest whole scale
// that fits (at least 1), centred; with the 4:3 aspect the rows are stretched
// to 540 of them a scale.
struct Placement {
  int scale = 1, x = 0, y = 0, width = 0, height = 0;
  static Placement In(int window_width, int window_height, int logical_height) {
    Placement p;
    p.scale = std::max(1, std::min(window_width / Frame::kWidth, window_height / logical_height));
    p.width = Frame::kWidth * p.scale;
    p.height = logical_height * p.scale;
    p.x = std::max(0, (window_width - p.width) / 2);
    p.y = std::max(0, (window_height - p.height) / 2);
    return p;
  }
};

// Shows frames in a window; Show again with the same frame repaints it.
class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual bool Show(const Frame& frame) = 0;
};

// Without a GPU: the frame scaled by our own code straight into the window's
// surface (shared memory with the X server), nothing else in between.
class SurfacePresenter : public Presenter {
 public:
  SurfacePresenter(SDL_Window* window, int logical_height)
      : window_(window), logical_height_(logical_height) {}

  bool Show(const Frame& frame) override {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface || surface->format->BytesPerPixel != 4) return false;
    Placement at = Placement::In(surface->w, surface->h, logical_height_);
    bool whole = surface != last_surface_ || surface->w != last_w_ || surface->h != last_h_;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    auto colour = Colours(frame, surface->format);
    auto* base = static_cast<uint8_t*>(surface->pixels);
    int width = std::min(at.width, surface->w), height = std::min(at.height, surface->h);
    int last_source = -1;
    uint32_t* last_row = nullptr;
    for (int y = 0; y < height; ++y) {
      int source = int(int64_t(y) * Frame::kHeight / at.height);
      auto* row = reinterpret_cast<uint32_t*>(base + size_t(at.y + y) * surface->pitch) + at.x;
      if (source == last_source) {
        std::memcpy(row, last_row, size_t(width) * 4);
      } else {
        const uint8_t* src = frame.pixels.data() + size_t(source) * Frame::kWidth;
        if (at.scale == 1) {
          for (int x = 0; x < width; ++x) row[x] = colour[src[x]];
        } else {
          for (int x = 0, out = 0; out < width; ++x)
            for (int k = 0; k < at.scale && out < width; ++k) row[out++] = colour[src[x]];
        }
      }
      last_source = source;
      last_row = row;
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_Rect picture{at.x, at.y, width, height};
    int failed = whole ? SDL_UpdateWindowSurface(window_)
                       : SDL_UpdateWindowSurfaceRects(window_, &picture, 1);
    last_surface_ = surface;
    last_w_ = surface->w;
    last_h_ = surface->h;
    return failed == 0;
  }

 private:
  SDL_Window* window_;
  int logical_height_;
  SDL_Surface* last_surface_ = nullptr;
  int last_w_ = 0, last_h_ = 0;
};

// With a GPU: SDL's renderer stretches a streaming texture, in step with the
// display's refresh.
class RendererPresenter : public Presenter {
 public:
  RendererPresenter(SDL_Window* window, int logical_height, bool aspect) {
    renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window, -1, 0);
    if (!renderer_) return;
    SDL_RenderSetLogicalSize(renderer_, Frame::kWidth, logical_height);
    if (!aspect) SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 Frame::kWidth, Frame::kHeight);
  }
  ~RendererPresenter() override {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
  }
  bool ready() const { return texture_ != nullptr; }

  bool Show(const Frame& frame) override {
    auto colour = Colours(frame, nullptr);
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return false;
    for (int y = 0; y < Frame::kHeight; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + size_t(y) * pitch);
      const uint8_t* src = frame.pixels.data() + size_t(y) * Frame::kWidth;
      for (int x = 0; x < Frame::kWidth; ++x) row[x] = colour[src[x]];
    }
    SDL_UnlockTexture(texture_);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
    return true;
  }

 private:
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
};

// Whether OpenGL here is drawn by the processor (Mesa's llvmpipe or softpipe,
// as under Xvfb or without a GPU driver): then SDL's GL renderer only adds
// work, and our own scaling into the window's surface is the cheaper path.
bool GlRendererIsSoftware() {
  SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!probe) return true;
  bool software = true;
  if (SDL_GLContext context = SDL_GL_CreateContext(probe)) {
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned kGlRenderer = 0x1F01;
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const char* name = get ? reinterpret_cast<const char*>(get(kGlRenderer)) : nullptr;
    std::string renderer = name ? name : "";
    software = renderer.empty() || renderer.find("llvmpipe") != std::string::npos ||
               renderer.find("softpipe") != std::string::npos ||
               renderer.find("Software") != std::string::npos;
    SDL_GL_DeleteContext(context);
  }
  SDL_DestroyWindow(probe);
  return software;
}

// Asked in a child process before SDL starts here: a GL library, once
// loaded, stays in the process (llvmpipe's compiler alone is 45 MB).
bool GlIsSoftware() {
  int answer_pipe[2];
  if (::pipe(answer_pipe) != 0) return true;
  pid_t child = ::fork();
  if (child == 0) {
    ::close(answer_pipe[0]);
    // What the libraries say on the way is not for the user.
    int quiet = ::open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
      ::dup2(quiet, 1);
      ::dup2(quiet, 2);
    }
    char answer = SDL_Init(SDL_INIT_VIDEO) == 0 && !GlRendererIsSoftware() ? 'g' : 's';
    [[maybe_unused]] auto written = ::write(answer_pipe[1], &answer, 1);
    ::_exit(0);
  }
  ::close(answer_pipe[1]);
  char answer = 's';
  if (child > 0) {
    if (::read(answer_pipe[0], &answer, 1) != 1) answer = 's';
    ::waitpid(child, nullptr, 0);
  }
  ::close(answer_pipe[0]);
  return answer != 'g';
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
  if (!asked && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    why = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return false;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    why = SDL_GetError();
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
  explicit TitleWatcher(std::function<void()> notify) : notify_(std::move(notify)) {}

  void OnFileOpened(Machine& m, const DosOpenRecord& record,
                    const std::filesystem::path& host) override {
    std::string name = host.empty() ? record.name : host.filename().string();
    std::string title =
        ShownTitle(name, record.error == 0 && !host.empty() ? ReadSauce(host) : std::nullopt);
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
  std::string last_;  // program's side
  std::mutex mutex_;
  std::string title_;
};

// Host keys, the wheel and the window's own keys: F11 and Alt+Enter switch
// fullscreen and never reach the program, nor does Alt.
class HostKeys {
 public:
  // A wheel notch holds Down or Up this long (a quarter of a second): alone
  // it moves the view 12 to 36 scan lines with its glide, and notches in a
  // row hold the key on, so that a spin speeds up as a held key does.
  static constexpr int kWheelFrames = 16;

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
    if (e.repeat) return;
    if (auto key = PcKey(code, e.keysym.sym)) machine_.PostKey(*key, down);
  }

  void OnWheel(const SDL_MouseWheelEvent& e) {
    int notches = e.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.y : e.y;
    if (notches == 0) return;
    const sg::Key up{0x48, true}, down{0x50, true};
    machine_.PostKey(notches > 0 ? down : up, false);
    machine_.PostKeyHeld(notches > 0 ? up : down, kWheelFrames * std::abs(notches));
  }

  // A change of fullscreen shows the last frame again.
  bool TakeRepaint() { return std::exchange(repaint_, false); }

 private:
  void ToggleFullscreen() {
    bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    repaint_ = true;
  }

  SDL_Window* window_;
  Machine& machine_;
  bool repaint_ = false;
};

}  // namespace

int RunWindow(const HostOptions& options, const std::function<void()>& viewer, std::ostream& err) {
  // A renderer asked for by name is used as asked; otherwise what the
  // display offers decides (asked before SDL starts in this process).
  const bool some_display =
      std::getenv("SDL_VIDEODRIVER") || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  const bool own_scaling = some_display && !std::getenv("SDL_RENDER_DRIVER") && GlIsSoftware();
  std::string why;
  if (!HasDisplay(why)) {
    err << "sg: no display for a window (" << why << "); run sg --headless to go without one"
        << std::endl;
    return kExitNoWindow;
  }
  SdlSession sdl;
  const int logical_height = options.aspect ? kAspectHeight : Frame::kHeight;
  const int scale = options.scale > 0 ? options.scale : FittingScale(Frame::kWidth, logical_height);
  if (own_scaling) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (options.aspect) SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE |
                 (options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  sdl.window = SDL_CreateWindow("Scrollglass", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                Frame::kWidth * scale, logical_height * scale, flags);
  if (sdl.window && own_scaling) {
    sdl.presenter = std::make_unique<SurfacePresenter>(sdl.window, logical_height);
  } else if (sdl.window) {
    auto renderer = std::make_unique<RendererPresenter>(sdl.window, logical_height, options.aspect);
    if (renderer->ready()) sdl.presenter = std::move(renderer);
  }
  Frame shown;  // the last frame shown, black until the first comes
  if (!sdl.presenter || !sdl.presenter->Show(shown)) {
    err << "sg: cannot open a window (" << SDL_GetError()
        << "); run sg --headless to go without one" << std::endl;
    return kExitNoWindow;
  }

  Machine machine({.ems_pages = options.ems_pages,
                   .command_tail = options.command_tail,
                   .directory = options.directory,
                   .real_time = true,
                   .clock_rate = ClockRate(sdl.window, options.refresh_host),
                   .console_echo = &std::cout,
                   .fail_call = options.fail_call});
  std::optional<ScriptPlayer> player;
  if (options.has_script || options.max_frames_given)
    player.emplace(
        options.script,
        ScriptPlayer::Options{.end_when_used_up = false,
                              .max_frames = options.max_frames_given ? options.max_frames : 0,
                              .write_shot = WriteShot,
                              .messages = &err});
  FrameMailbox mailbox;
  const Uint32 frame_event = SDL_RegisterEvents(1);
  mailbox.OnPut([frame_event] {
    SDL_Event e{};
    e.type = frame_event;
    SDL_PushEvent(&e);
  });
  FrameFeeder feeder(mailbox, player ? &*player : nullptr);
  const Uint32 title_event = SDL_RegisterEvents(1);
  TitleWatcher titles([title_event] {
    SDL_Event e{};
    e.type = title_event;
    SDL_PushEvent(&e);
  });
  machine.SetObserver(&feeder);
  titles.Attach(machine);
  FileWarnings warnings(err);
  warnings.Attach(machine);
  if (player) player->Start(machine);

  const Uint32 ended_event = SDL_RegisterEvents(1);
  std::atomic<bool> ended{false};
  int code = 0;
  std::thread program([&] {
    code = machine.Run(viewer);
    ended.store(true);
    SDL_Event e{};
    e.type = ended_event;
    SDL_PushEvent(&e);
  });

  HostKeys keys(sdl.window, machine);
  std::optional<std::chrono::steady_clock::time_point> close_deadline;
  while (!ended.load()) {
    SDL_Event e;
    bool repaint = false;
    // Frames, keys, titles and the program's end all arrive as events.
    if (SDL_WaitEventTimeout(&e, 100)) {
      do {
        switch (e.type) {
          case SDL_QUIT:
            if (!close_deadline) {
              SDL_HideWindow(sdl.window);
              machine.PostKey({0x01, false}, true);
              close_deadline = std::chrono::steady_clock::now() + kCloseGrace;
            }
            break;
          case SDL_KEYDOWN:
          case SDL_KEYUP:
            keys.OnKey(e.key);
            break;
          case SDL_MOUSEWHEEL:
            keys.OnWheel(e.wheel);
            break;
          case SDL_WINDOWEVENT:
            switch (e.window.event) {
              case SDL_WINDOWEVENT_FOCUS_LOST:
                machine.PostReleaseAll();
                break;
              // The view may be at rest, with no new frame to come: the last
              // one is shown again.
              case SDL_WINDOWEVENT_EXPOSED:
              case SDL_WINDOWEVENT_SIZE_CHANGED:
              case SDL_WINDOWEVENT_RESIZED:
              case SDL_WINDOWEVENT_SHOWN:
              case SDL_WINDOWEVENT_RESTORED:
              case SDL_WINDOWEVENT_MAXIMIZED:
                repaint = true;
                break;
            }
            break;
          case SDL_RENDER_TARGETS_RESET:
          case SDL_RENDER_DEVICE_RESET:
            repaint = true;
            break;
          default:
            if (e.type == title_event) SDL_SetWindowTitle(sdl.window, titles.Take().c_str());
            break;
        }
      } while (SDL_PollEvent(&e));
    }
    if (close_deadline && std::chrono::steady_clock::now() > *close_deadline) {
      err << "sg: the program did not end within 3 seconds of closing the window; leaving it"
          << std::endl;
      std::cout.flush();
      std::_Exit(0);
    }
    if (mailbox.Take(shown) || repaint || keys.TakeRepaint()) sdl.presenter->Show(shown);
  }
  program.join();
  return code;
}

}  // namespace sg
