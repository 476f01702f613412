// The window: SDL2 on this thread, the program on its own, one mailbox of
// frames and the machine's key post between them.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "file_warnings.h"
#include "frame_mailbox.h"
#include "headless.h"
#include "key_script.h"
#include "machine.h"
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
    {SDL_SCANCODE_KP_MINUS, {0x4A, false}},
};

std::optional<Key> PcKey(SDL_Scancode code) {
  for (const auto& k : kHostKeys)
    if (k.code == code) return k.key;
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

// Frame pixels (DAC indexes) to the texture's ARGB.
void Paint(const Frame& frame, SDL_Texture* texture) {
  std::array<uint32_t, 256> rgb;
  for (int i = 0; i < 256; ++i) {
    auto eight = [](uint8_t six) { return uint32_t((six << 2) | (six >> 4)); };
    rgb[i] = 0xFF000000u | (eight(frame.dac[i * 3]) << 16) | (eight(frame.dac[i * 3 + 1]) << 8) |
             eight(frame.dac[i * 3 + 2]);
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return;
  for (int y = 0; y < Frame::kHeight; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + size_t(y) * pitch);
    const uint8_t* src = frame.pixels.data() + size_t(y) * Frame::kWidth;
    for (int x = 0; x < Frame::kWidth; ++x) row[x] = rgb[src[x]];
  }
  SDL_UnlockTexture(texture);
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
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  ~SdlSession() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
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

}  // namespace

int RunWindow(const HostOptions& options, const std::function<void()>& viewer, std::ostream& err) {
  std::string why;
  if (!HasDisplay(why)) {
    err << "sg: no display for a window (" << why << "); run sg --headless to go without one"
        << std::endl;
    return 1;
  }
  SdlSession sdl;
  const int logical_height = options.aspect ? kAspectHeight : Frame::kHeight;
  const int scale = options.scale > 0 ? options.scale : FittingScale(Frame::kWidth, logical_height);
  if (options.aspect) SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  Uint32 flags =
      SDL_WINDOW_ALLOW_HIGHDPI | (options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  sdl.window = SDL_CreateWindow("Scrollglass", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                Frame::kWidth * scale, logical_height * scale, flags);
  if (sdl.window) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (sdl.window && !sdl.renderer) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, 0);
  if (sdl.renderer) {
    SDL_RenderSetLogicalSize(sdl.renderer, Frame::kWidth, logical_height);
    if (!options.aspect) SDL_RenderSetIntegerScale(sdl.renderer, SDL_TRUE);
    sdl.texture = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_ARGB8888,
                                    SDL_TEXTUREACCESS_STREAMING, Frame::kWidth, Frame::kHeight);
  }
  if (!sdl.texture) {
    err << "sg: cannot open a window (" << SDL_GetError()
        << "); run sg --headless to go without one" << std::endl;
    return 1;
  }
  SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
  SDL_RenderClear(sdl.renderer);
  SDL_RenderPresent(sdl.renderer);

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
  machine.SetObserver(&feeder);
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

  Frame frame;
  std::optional<std::chrono::steady_clock::time_point> close_deadline;
  while (!ended.load()) {
    SDL_Event e;
    // Frames, keys and the program's end all arrive as events.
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
            if (!e.key.repeat)
              if (auto key = PcKey(e.key.keysym.scancode))
                machine.PostKey(*key, e.type == SDL_KEYDOWN);
            break;
          case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) machine.PostReleaseAll();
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
    if (mailbox.Take(frame)) {
      Paint(frame, sdl.texture);
      SDL_RenderClear(sdl.renderer);
      SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, nullptr);
      SDL_RenderPresent(sdl.renderer);
    }
  }
  program.join();
  return code;
}

}  // namespace sg
