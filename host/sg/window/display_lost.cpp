#include "display_lost.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "output/output_file.h"
#include "program_name.h"

namespace sg {
namespace {

// Xlib calls this once the connection is gone and exits if it returns; SDL
// loads Xlib itself, so its handler is set through the library SDL loaded.
int OnDisplayLost(void* /*display*/) {
  RemoveUnfinishedOutputs();
  std::cout.flush();
  std::fprintf(stderr, "%s: the display was lost (its X server went away); the run ends\n",
               ProgramName().c_str());
  std::_Exit(kExitDisplayLost);
}

}  // namespace

void EndWhenTheDisplayIsLost() {
  void* xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!xlib) return;  // not on X11
  using Handler = int (*)(void*);
  using SetHandler = Handler (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(::dlsym(xlib, "XSetIOErrorHandler")))
    set(OnDisplayLost);
  ::dlclose(xlib);  // SDL holds it still
}

}  // namespace sg
