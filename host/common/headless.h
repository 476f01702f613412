// The headless front end: the program on a machine with a virtual clock and
// a scripted keyboard, as fast as the host can.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "command_line.h"
#include "frame.h"

namespace sg {

// Writes a frame as a PNG picture; false with a message when it cannot.
bool WriteShot(const Frame& frame, const std::string& path, std::string* error);

// Runs the program (the viewer); returns its exit code, or 125 when the run was ended
// because it would wait for ever or ran too long (the reason on err).
int RunHeadless(const HostOptions& options, const std::function<void()>& program,
                std::ostream& err);

}  // namespace sg
