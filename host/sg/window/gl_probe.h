// Whether the display's OpenGL is drawn by the processor, which decides how
// frames reach the window.
#pragma once

namespace sg {

// Asked before SDL starts in this process: of a child process that starts
// GL (about 100 ms) once for each display and driver, the answer then kept
// in the user's cache (probe_cache.h). True also when it cannot be told.
bool GlIsSoftware();

}  // namespace sg
