#include "headless.h"

#include <cstdio>
#include <iostream>

#include "file_warnings.h"
#include "machine.h"
#include "png_image.h"
#include "state_report.h"

namespace sg {

bool WriteShot(const Frame& frame, const std::string& path, std::string* error) {
  PngError failure = WritePng(path, frame);
  if (failure.empty()) return true;
  if (error) *error = failure;
  return false;
}

void WriteCallReport(const CallFaults& calls, std::ostream& out) {
  out << "fallible calls: " << calls.count() << "\n";
  char line[64];
  for (const CallFaults::Call& c : calls.calls()) {
    std::snprintf(line, sizeof line, "%llu INT %02Xh %02Xh %s\n",
                  static_cast<unsigned long long>(c.number), unsigned(c.interrupt),
                  unsigned(c.function), CallFaults::Name(c.interrupt, c.function));
    out << line;
  }
  out.flush();
}

int RunHeadless(const HostOptions& options, const std::function<void()>& program,
                std::ostream& err) {
  Machine machine({.ems_pages = options.ems_pages,
                   .command_tail = options.command_tail,
                   .directory = options.directory,
                   .console_echo = &std::cout,
                   .fail_call = options.fail_call,
                   .record_calls = options.report_calls,
                   .listings = options.listings});
  ScriptPlayer player(options.script, {.end_when_used_up = true,
                                       .max_frames = options.max_frames,
                                       .write_shot = WriteShot,
                                       .messages = &err});
  machine.SetObserver(&player);
  FileWarnings warnings(err);
  warnings.Attach(machine);
  UserState boot = UserState::Of(machine);
  player.Start(machine);
  int code = machine.Run(program);
  if (options.report_calls) WriteCallReport(machine.call_faults(), std::cout);
  std::string error;
  if (!options.report_state.empty() &&
      !WriteStateReport(StateReport::Of(boot, machine), options.report_state, &error)) {
    err << "sg: " << error << "\n";
    return kExitCannotWrite;
  }
  return code;
}

}  // namespace sg
