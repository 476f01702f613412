// The window front end: the program on its own thread with the real clock,
// the emulated screen in a window, host keys as PC keys.
#pragma once

#include <functional>
#include <ostream>

#include "command_line.h"

namespace sg {

// Runs the program (the viewer) in a window; returns its exit code (1 without a display).
int RunWindow(const HostOptions& options, const std::function<void()>& program, std::ostream& err);

}  // namespace sg
