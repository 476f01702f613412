#include "headless.h"

#include <cstdio>
#include <iostream>

#include "art/as_made.h"
#include "end_request.h"
#include "file_warnings.h"
#include "machine.h"
#include "output/png_image.h"
#include "program_name.h"
#include "state_report.h"

namespace sg {

bool WriteShot(const Frame& frame, const std::string& path, std::string* error) {
  PngError failure = WritePng(path, frame);
  if (failure.empty()) return true;
  if (error) *error = failure;
  return false;
}

namespace {

// "12 INT 21h 3Fh read", or with a colon after the number.
std::string Describe(const CallFaults::Call& c, const char* after_number = "") {
  char line[80];
  std::snprintf(line, sizeof line, "%llu%s INT %02Xh %02Xh %s",
                static_cast<unsigned long long>(c.number), after_number, unsigned(c.interrupt),
                unsigned(c.function), CallFaults::Name(c.interrupt, c.function));
  return line;
}

}  // namespace

void WriteCallReport(const CallFaults& calls, std::ostream& out) {
  out << "fallible calls: " << calls.count() << "\n";
  for (const CallFaults::Call& c : calls.calls()) out << Describe(c) << "\n";
  out.flush();
}

void WriteFailedCall(const CallFaults& calls, std::ostream& err) {
  if (calls.armed() == 0) return;
  if (const auto& failed = calls.failed()) {
    err << ProgramName() << ": failed call " << Describe(*failed, ":") << "\n";
  } else {
    err << ProgramName() << ": call " << calls.armed() << " to fail was not made; the run made "
        << calls.count() << " fallible calls\n";
  }
}

int RunHeadless(const HostOptions& options, const std::function<void()>& program,
                std::ostream& err) {
  Machine machine({.ems_pages = options.ems_pages,
                   .command_tail = options.command_tail,
                   .directory = options.directory,
                   .archive = options.archive,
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
  EscOnEndSignal end_on_signal;
  end_on_signal.Attach(machine);
  AsMade as_made(options.as_made);
  TellWhatIsNotAsMade(as_made, err);
  as_made.Attach(machine);
  UserState boot = UserState::Of(machine);
  player.Start(machine);
  int code = machine.Run(program);
  WriteFailedCall(machine.call_faults(), err);
  if (options.report_calls) WriteCallReport(machine.call_faults(), std::cout);
  std::string error;
  if (!options.report_state.empty() &&
      !WriteStateReport(StateReport::Of(boot, machine), options.report_state, &error)) {
    err << ProgramName() << ": " << error << "\n";
    return kExitCannotWrite;
  }
  return ExitCodeAfterSignal(code);
}

}  // namespace sg
