// Ending on a signal: SIGTERM, SIGINT and SIGHUP ask the viewer to end as
// Esc does, so that it gives the user's screen, palette, keyboard and EMS
// back and every output is written whole; the run then exits with 128 + the
// signal's number, as a shell reports a signal. A second such signal ends
// the process at once (unfinished outputs removed).
#pragma once

#include "machine.h"

namespace sg {

void EndOnSignals();
// The signal that asked for the end; 0 while none has.
int EndSignal();
// code, or 128 + the signal's number when a signal ended the run.
int ExitCodeAfterSignal(int code);

// Holds Esc down from the first frame or rest after a signal asked for the
// end, until the program has taken it and ended.
class EscOnEndSignal : public ChainedObserver {
 public:
  void OnFrame(Machine& m, int64_t number) override {
    Check(m);
    ChainedObserver::OnFrame(m, number);
  }
  void OnIdle(Machine& m) override {
    Check(m);
    ChainedObserver::OnIdle(m);
  }

 private:
  void Check(Machine& m);
  bool pressed_ = false;
};

}  // namespace sg
