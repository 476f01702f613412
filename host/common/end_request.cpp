#include "end_request.h"

#include <signal.h>

#include <atomic>

#include "output/output_file.h"
#include "pc/keys.h"

namespace sg {
namespace {

std::atomic<int> g_end_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

void OnEndSignal(int signal_number) {
  int none = 0;
  if (g_end_signal.compare_exchange_strong(none, signal_number)) return;
  // Asked again: the user does not want to wait.
  RemoveUnfinishedOutputs();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

void EndOnSignals() {
  struct sigaction action = {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(s, &action, nullptr);
}

int EndSignal() {
  return g_end_signal.load();
}

int ExitCodeAfterSignal(int code) {
  int s = EndSignal();
  return s == 0 ? code : 128 + s;
}

void EscOnEndSignal::Check(Machine& m) {
  if (pressed_ || EndSignal() == 0) return;
  pressed_ = true;
  m.PostKey(NamedKeyOf("esc"), true);  // never released: held until the program ends
}

}  // namespace sg
