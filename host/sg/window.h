// The window front end: the program on its own thread with the real clock,
// the emulated screen in a window, host keys as PC keys.
#pragma once

#include <functional>
#include <ostream>

#include "command_line.h"

namespace sg {

// Runs the program (the viewer) in a window; returns its exit code (69
// without a display). In sg-window only.
int RunWindow(const HostOptions& options, const std::function<void()>& program, std::ostream& err);

// sg's way to a window: sg-window takes over this process with the same
// command line (argv). Returns only when it cannot, with 69 and a message.
int StartWindow(char** argv, std::ostream& err);

}  // namespace sg
