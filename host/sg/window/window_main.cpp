// sg-window: sg's window, a program of its own that sg starts (with its own
// command line) when a window is asked for, so that sg itself loads no
// window libraries.
#include <iostream>
#include <string>
#include <vector>

#include "command_line.h"
#include "driver/driver.h"
#include "end_request.h"
#include "output/output_file.h"
#include "program_name.h"
#include "shown_errors.h"
#include "window.h"

int main(int argc, char** argv) {
  // sg starts it with its own argv[0], the name the user ran.
  sg::SetProgramName(argv[0]);
  sg::ShowErrorsAsText();
  sg::EndOnSignals();
  sg::IgnoreWriteSignals();
  std::vector<std::string> args(argv + 1, argv + argc);
  sg::HostOptions options;
  int code = sg::ParseHostCommandLine(args, options, std::cout, std::cerr);
  if (code >= 0) return code;
  return sg::ExitCodeAfterSignal(sg::RunWindow(options, ViewerMain, std::cerr));
}
