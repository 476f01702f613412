// The headless front end: the program on a machine with a virtual clock and
// a scripted keyboard, as fast as the host can.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "call_faults.h"
#include "command_line.h"
#include "pc/vga/frame.h"

namespace sg {

// Writes a frame as a PNG picture; false with a message when it cannot.
bool WriteShot(const Frame& frame, const std::string& path, std::string* error);

// The run's fallible calls: "fallible calls: N", then one line each,
// e.g. "12 INT 21h 3Fh read".
void WriteCallReport(const CallFaults& calls, std::ostream& out);

// Which call --fail-call failed, e.g. "sg: failed call 12: INT 21h 3Fh read",
// or that the run never made it; nothing when no call was armed.
void WriteFailedCall(const CallFaults& calls, std::ostream& err);

// Runs the program (the viewer); returns its exit code, or 125 when the run was ended
// because it would wait for ever or ran too long (the reason on err).
int RunHeadless(const HostOptions& options, const std::function<void()>& program,
                std::ostream& err);

}  // namespace sg
