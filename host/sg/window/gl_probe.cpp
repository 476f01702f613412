#include "gl_probe.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "probe_cache.h"

namespace sg {
namespace {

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
// loaded, stays in the process (llvmpipe's compiler alone is 45 MB). Nothing
// when the child could not tell.
std::optional<bool> AskChild() {
  int answer_pipe[2];
  if (::pipe(answer_pipe) != 0) return std::nullopt;
  pid_t child = ::fork();
  if (child == 0) {
    ::close(answer_pipe[0]);
    // What the libraries say on the way is not for the user.
    int quiet = ::open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
      ::dup2(quiet, 1);
      ::dup2(quiet, 2);
    }
    char answer = SDL_Init(SDL_INIT_VIDEO) != 0 ? 'x' : GlRendererIsSoftware() ? 's' : 'g';
    [[maybe_unused]] auto written = ::write(answer_pipe[1], &answer, 1);
    ::_exit(0);
  }
  ::close(answer_pipe[1]);
  char answer = 'x';
  if (child > 0) {
    if (::read(answer_pipe[0], &answer, 1) != 1) answer = 'x';
    ::waitpid(child, nullptr, 0);
  }
  ::close(answer_pipe[0]);
  if (answer != 's' && answer != 'g') return std::nullopt;
  return answer == 's';
}

}  // namespace

bool GlIsSoftware() {
  const std::string key = DisplayKey();
  const ProbeCache cache = ProbeCache::ForUser();
  if (std::optional<bool> kept = cache.Find(key)) return *kept;
  std::optional<bool> answer = AskChild();
  if (!answer) return true;
  cache.Keep(key, *answer);
  return *answer;
}

}  // namespace sg
