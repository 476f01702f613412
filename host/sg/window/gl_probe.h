// Whether the display's OpenGL is drawn by the processor, which decides how
// frames reach the window.
#pragma once

namespace sg {

// Asked before SDL starts in this process.
bool GlIsSoftware();

}  // namespace sg
