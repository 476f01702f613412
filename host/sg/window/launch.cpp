// sg itself links no window libraries, so that a headless run loads none:
// a window is the separate program sg-window, installed beside sg (where
// SG_WINDOW_PROGRAM, relative to sg's own folder, says), which takes over
// this process with the same command line.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "program_name.h"
#include "window.h"

namespace sg {

int StartWindow(char** argv, std::ostream& err) {
#ifdef SG_WINDOW_PROGRAM
  std::error_code ec;
  // Found from this program's own file, never from PATH or the environment.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    std::filesystem::path window = (self.parent_path() / SG_WINDOW_PROGRAM).lexically_normal();
    ::execv(window.c_str(), argv);
    err << ProgramName() << ": cannot start the window program " << window.string() << " ("
        << std::strerror(errno) << "); run " << ProgramName() << " --headless to go without one"
        << std::endl;
  } else {
    err << ProgramName() << ": cannot find the window program (" << ec.message() << "); run "
        << ProgramName() << " --headless to go without one" << std::endl;
  }
#else
  (void)argv;
  err << ProgramName() << ": this " << ProgramName()
      << " was built without a window; run it with --headless" << std::endl;
#endif
  return kExitNoWindow;
}

}  // namespace sg
