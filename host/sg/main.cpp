// sg: the viewer on the emulated PC, in a window or headless.
#include <iostream>
#include <string>
#include <vector>

#include "command_line.h"
#include "driver/driver.h"
#include "end_request.h"
#include "headless.h"
#include "output/output_file.h"
#include "pack_pattern.h"
#include "program_name.h"
#include "shown_errors.h"
#include "window.h"

int main(int argc, char** argv) {
  sg::SetProgramName(argv[0]);
  sg::ShowErrorsAsText();
  sg::EndOnSignals();
  sg::IgnoreWriteSignals();
  std::vector<std::string> args(argv + 1, argv + argc);
  sg::HostOptions options;
  int code = sg::ParseHostCommandLine(args, options, std::cout, std::cerr);
  if (code >= 0) return code;
  for (const std::string& hint : options.hints) std::cerr << hint << std::endl;
  sg::TellPackProblems(options, sg::ProgramName(), std::cerr);
  if (!options.headless) return sg::StartWindow(argv, std::cerr);
  code = sg::RunHeadless(options, ViewerMain, std::cerr);
  // What the program wrote to the console went to the standard output: a
  // closed pipe there is a write that failed.
  if (!std::cout.flush() && code != sg::kExitCannotWrite) {
    std::cerr << sg::ProgramName() << ": cannot write the standard output\n";
    return sg::kExitCannotWrite;
  }
  return code;
}
