// The build without SDL2: there is no window to show.
#include "window.h"

namespace sg {

int RunWindow(const HostOptions&, const std::function<void()>&, std::ostream& err) {
  err << "sg: this sg was built without a window; run it with --headless" << std::endl;
  return kExitNoWindow;
}

}  // namespace sg
