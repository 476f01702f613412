// A display that goes away under the window (its X server ended or killed)
// ends the run with a message and an exit code of its own, in place of
// Xlib's message and exit 1, which is the code of a start-up failure.
#pragma once

namespace sg {

constexpr int kExitDisplayLost = 74;  // EX_IOERR: the connection to the display

// Once SDL has its display open: on X11, Xlib's fatal I/O error handler;
// elsewhere nothing.
void EndWhenTheDisplayIsLost();

}  // namespace sg
