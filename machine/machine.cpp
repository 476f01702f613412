#include "machine.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <utility>

#include "layout.h"
#include "pc/video_timing.h"

namespace sg {

Machine* g_current = nullptr;

namespace {

// The far addresses at which the machine's own services answer.
constexpr FarAddress kInt10Entry{layout::kBiosSegment, 0xF065};
constexpr FarAddress kInt15Entry{layout::kBiosSegment, 0xF859};
constexpr FarAddress kInt09Entry{layout::kBiosSegment, 0xE987};
constexpr FarAddress kInt21Entry{0x0070, 0x0100};
constexpr FarAddress kInt2FEntry{0x0070, 0x0180};
constexpr FarAddress kInt67Entry = Machine::kEmsEntry;

}  // namespace

// The program's module state, zeroed at every start of the program.
extern "C" char __start_sg_state[] __attribute__((weak));
extern "C" char __stop_sg_state[] __attribute__((weak));

namespace {
// The section holds the sanitizer's redzones between its variables too: it is
// cleared byte by byte, uninstrumented, as a loader would clear it.
__attribute__((no_sanitize("address"))) void ClearProgramState() {
  for (volatile char* p = __start_sg_state; p != __stop_sg_state; ++p) *p = 0;
}
}  // namespace

Machine::Machine(MachineOptions options) : options_(std::move(options)) {
  next_edge_ = timing::NextEdge(0);
  InstallVectors();
  bios_.Boot(options_.command_tail);
  dos_.Boot(options_.command_tail);
  if (ems_.installed()) ems_.InstallHeader();
}

Machine::~Machine() {
  if (g_current == this) {
    g_current = nullptr;
    sg_boundary::memory = nullptr;
  }
}

void Machine::InstallVectors() {
  RegisterRoutine(kInt10Entry, [this](Regs& r) { bios_.Int10(r); });
  RegisterRoutine(kInt15Entry, [this](Regs& r) { bios_.Int15(r); });
  RegisterRoutine(kInt09Entry, [this](Regs&) { bios_.KeyboardRoutine(); });
  RegisterRoutine(kInt21Entry, [this](Regs& r) { dos_.Int21(r); });
  RegisterRoutine(kInt2FEntry, [this](Regs& r) { ReleaseTimeSlice(r); });
  memory_.SetVector(0x09, kInt09Entry);
  memory_.SetVector(0x10, kInt10Entry);
  memory_.SetVector(0x15, kInt15Entry);
  memory_.SetVector(0x21, kInt21Entry);
  memory_.SetVector(0x2F, kInt2FEntry);
  if (ems_.installed()) {
    RegisterRoutine(kInt67Entry, [this](Regs& r) { ems_.Int67(r); });
    memory_.SetVector(0x67, kInt67Entry);
  }
}

void Machine::Bind() {
  g_current = this;
  sg_boundary::memory = memory_.data();
}

int Machine::Run(const std::function<void()>& program) {
  Bind();
  ClearProgramState();
  dos_.BeginProgram();
  call_faults_.BeginProgram();
  running_ = true;
  bios_.SetEcho(true);
  int code = 0;
  try {
    program();
    code = 0;  // a program that returns ends as DOS ends it: code 0
  } catch (const ProgramEnded& end) {
    code = end.code;
  }
  bios_.SetEcho(false);
  running_ = false;
  if (options_.console_echo) options_.console_echo->flush();
  return code;
}

void Machine::Exit(int code) {
  throw ProgramEnded{code};
}

void Machine::Fault(const std::string& what) {
  fault_ = what;
  std::fprintf(stderr, "machine: %s\n", what.c_str());
  Exit(kFaultExitCode);
}

void Machine::RegisterRoutine(FarAddress at, Routine routine) {
  routines_[at.packed()] = std::move(routine);
  for (auto& c : vector_cache_) c = {};  // the map may have moved its entries
}

FarAddress Machine::ProgramRoutine(void (*routine)()) {
  auto it = program_routines_.find(routine);
  if (it != program_routines_.end()) return it->second;
  FarAddress at{layout::kProgramCodeSegment, uint16_t(0x0100 + 0x10 * program_routines_.size())};
  program_routines_[routine] = at;
  RegisterRoutine(at, [routine](Regs&) { routine(); });
  return at;
}

void Machine::CatchUp() {
  CatchUpHardware();
  DeliverInterrupts();
}

void Machine::InterruptAfterCatchUp(uint8_t n, Regs& r) {
  CatchUpHardware();
  DeliverInterrupts();
  Dispatch(n, r);
}

void Machine::CatchUpHardware() {
  if (host_keys_waiting_.load(std::memory_order_relaxed) || host_keys_.waiting()) TakeHostKeys();
  int64_t now = clock_.Read();
  keyboard_.Update(now);
  host_keys_.ReleaseDue(*this, now);
  while (next_edge_ <= now) {
    int64_t edge = next_edge_;
    next_edge_ = timing::NextEdge(edge);
    ProcessEdge(edge);
    // The real clock can wake a poll later than the 64 us of a retrace, and
    // the frame's observers take time of their own: the retrace lasts its
    // 64 us from here (the next one still starts on time), so that the
    // program sees it whole and does not wait a frame more for its end.
    if (!clock_.IsVirtual() && vga_.in_retrace()) {
      int64_t before_next = timing::RetraceStart(timing::FrameOf(edge) + 1) - 1;
      next_edge_ = std::clamp(clock_.Now() + timing::kRetraceNs, next_edge_, before_next);
      break;
    }
  }
}

void Machine::ProcessEdge(int64_t t) {
  if (timing::InRetrace(t)) {
    // The frame whose display period just ended is complete.
    int64_t number = frames_displayed_++;
    if (observer_) observer_->OnFrame(*this, number);
    vga_.BeginRetrace();
  } else {
    vga_.EndRetrace();
  }
}

int64_t Machine::NextEvent() const {
  return std::min({next_edge_, keyboard_.NextEvent(), host_keys_.next_release()});
}

void Machine::DeliverPending() {
  while (!interrupts_disabled_ && pic_.Pending() == 1) {
    pic_.Acknowledge(1);
    interrupts_disabled_ = true;
    Regs r{};
    try {
      CallVector(Pic::kVectorBase + 1, r);
    } catch (...) {
      interrupts_disabled_ = false;
      throw;
    }
    interrupts_disabled_ = false;
    ++interrupts_delivered_;
    keyboard_.NextByte();
  }
}

void Machine::CallVectorSlow(uint8_t n, Regs& r) {
  FarAddress at = memory_.Vector(n);
  VectorCache& cache = vector_cache_[n];
  auto it = routines_.find(at.packed());
  if (it == routines_.end()) {
    char what[96];
    std::snprintf(what, sizeof what, "INT %02Xh: vector %04X:%04X leads to no routine", n, at.seg,
                  at.off);
    Fault(what);
  }
  cache = {at.packed(), &it->second};
  it->second(r);
}

uint8_t Machine::In(uint16_t port) {
  bool poll = port == 0x3DA;
  if (poll && last_was_status_poll_) {
    // A second read in a row: the program polls, and nothing it can see
    // changes before the next event.
    waited_for_retrace_ = true;
    clock_.WaitUntil(NextEvent());
  }
  last_was_status_poll_ = poll;
  Contact(kPortCostNs, true);
  uint8_t value = 0xFF;
  if (Vga::HandlesPort(port))
    value = vga_.Read(port);
  else if (port == KeyboardController::kDataPort)
    value = keyboard_.ReadData();
  else if (port == KeyboardController::kStatusPort)
    value = keyboard_.ReadStatus();
  // An interrupt is taken between two instructions: after this one.
  DeliverInterrupts();
  return value;
}

void Machine::Out(uint16_t port, uint8_t value) {
  last_was_status_poll_ = false;
  Contact(kPortCostNs, false);
  if (Vga::HandlesPort(port)) {
    vga_.Write(port, value);
  } else if (port == Pic::kCommandPort) {
    pic_.WriteCommand(value);
  }
  DeliverInterrupts();
}

void Machine::CallAsInterrupt(FarAddress handler) {
  last_was_status_poll_ = false;
  auto it = routines_.find(handler.packed());
  if (it == routines_.end()) {
    char what[80];
    std::snprintf(what, sizeof what, "far call to %04X:%04X, where no routine is", handler.seg,
                  handler.off);
    Fault(what);
  }
  Regs r{};
  it->second(r);
}

void Machine::Pass(int64_t ns) {
  last_was_status_poll_ = false;
  int64_t until = clock_.Now() + ns;
  for (;;) {
    CatchUp();
    int64_t now = clock_.Now();
    if (now >= until) break;
    clock_.WaitUntil(std::min(until, NextEvent()));
  }
}

void Machine::ReleaseTimeSlice(Regs& r) {
  if (r.ax != 0x1680) return;  // other multiplex functions: not installed
  ++releases_;
  bool idle = !waited_for_retrace_;
  waited_for_retrace_ = false;
  if (idle && observer_) observer_->OnIdle(*this);
  // A key pressed just now is taken at once: were time to move on first, a
  // tap's make and break could both arrive before the program looked.
  uint64_t before = interrupts_delivered_;
  DeliverInterrupts();
  if (interrupts_delivered_ == before) {
    clock_.WaitUntil(NextEvent());
    CatchUp();
  }
  r.set_al(0x00);  // supported
}

void Machine::PostKey(Key key, bool pressed) {
  const HostKeys::Event event{pressed ? HostKeys::Kind::kPress : HostKeys::Kind::kRelease, key};
  PostKeys({&event, 1});
}

void Machine::PostKeyHeld(Key key, int frames) {
  const HostKeys::Event event{HostKeys::Kind::kHold, key, frames};
  PostKeys({&event, 1});
}

void Machine::PostReleaseAll() {
  const HostKeys::Event event{HostKeys::Kind::kReleaseAll};
  PostKeys({&event, 1});
}

void Machine::PostKeys(std::span<const HostKeys::Event> events) {
  {
    std::lock_guard lock(host_mutex_);
    posted_keys_.insert(posted_keys_.end(), events.begin(), events.end());
  }
  host_keys_waiting_.store(true, std::memory_order_relaxed);
  clock_.Wake();
}

void Machine::TakeHostKeys() {
  std::vector<HostKeys::Event> events;
  {
    std::lock_guard lock(host_mutex_);
    events.swap(posted_keys_);
    host_keys_waiting_.store(false, std::memory_order_relaxed);
  }
  host_keys_.Take(*this, clock_.Now(), events);
}

}  // namespace sg
