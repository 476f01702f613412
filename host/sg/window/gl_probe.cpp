#include "gl_probe.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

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

}  // namespace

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

}  // namespace sg
