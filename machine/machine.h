// The emulated PC. One Machine runs one program at a time on the calling
// thread; all hardware work (time, frames, keyboard interrupts) happens inside
// the program's contacts with it: port accesses, software interrupts, delays
// and releases of the time slice.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "bios/bios.h"
#include "bios/ems_manager.h"
#include "boundary.h"
#include "call_faults.h"
#include "dos/dos.h"
#include "host_keys.h"
#include "layout.h"
#include "pc/clock.h"
#include "pc/keyboard_controller.h"
#include "pc/memory.h"
#include "pc/pic.h"
#include "pc/vga/vga.h"
#include "pc/video_timing.h"

namespace sg {

class Machine;

// Told about the machine's life on the program's thread, from inside a
// contact. An observer may press keys, compose frames or Stop() the run.
class MachineObserver {
 public:
  virtual ~MachineObserver() = default;
  // Frame `number` has just been displayed in full (its retrace begins); the
  // picture it showed can be composed now with machine.vga().ComposeFrame().
  virtual void OnFrame(Machine&, int64_t /*number*/) {}
  // The program released its time slice without having waited for a retrace
  // since its previous release: it is at rest, waiting for a key.
  virtual void OnIdle(Machine&) {}
  // The program asked DOS to open a file: the name as it gave it, the DOS
  // error it got (0: opened), and the host file it named (empty when none
  // was found, or for a file held in memory).
  virtual void OnFileOpened(Machine&, const DosOpenRecord& /*record*/,
                            const std::filesystem::path& /*host*/) {}
};

struct MachineOptions {
  uint16_t ems_pages = 2048;        // 0: no EMS manager installed
  std::string command_tail;         // the DOS command line after the program's name
  std::filesystem::path directory;  // the DOS current directory; empty: the host's
  // An archive as the DOS's only drive, read-only: directory is then a path
  // in it from "/", its top (empty: the top). Null: the host's folders.
  std::shared_ptr<const Archive> archive;
  bool real_time = false;                // real clock (window) or virtual (headless, tests)
  double clock_rate = 1.0;               // real clock only: machine seconds to a host second
  HostTime* host_time = nullptr;         // real clock only: the host's time; null: the steady clock
  std::ostream* console_echo = nullptr;  // console characters as UTF-8, or nowhere
  // A testing aid: fail the K-th fallible DOS or EMS call of the run (0: none),
  // and keep a record of every fallible call.
  uint64_t fail_call = 0;
  bool record_calls = false;
  // The DOS's listings and aliases, when a front end has looked names up in
  // them before the machine was made; null: the DOS's own.
  std::shared_ptr<dos_names::Listings> listings;
};

// Thrown through the program's frames to end a run; never seen outside Run().
struct ProgramEnded {
  int code;
};

class Machine {
 public:
  static constexpr int kFaultExitCode = 124;
  static constexpr int64_t kPortCostNs = 1'000;
  static constexpr int64_t kInterruptCostNs = 2'000;
  // Where vector 67h leads when the EMS manager is installed.
  static constexpr FarAddress kEmsEntry{layout::kEmsDriverSegment, 0x0040};

  explicit Machine(MachineOptions options = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Runs a program on this thread until it ends, with all of the program's
  // module state zero at its start; returns the exit code.
  int Run(const std::function<void()>& program);
  // Binds this machine for the boundary without running a program (tests
  // that drive the boundary directly). Bound while the object lives.
  void Bind();

  // Ends the running program with this exit code (from DOS, an observer, a fault).
  [[noreturn]] void Exit(int code);
  // The machine met something no PC would survive: says so on stderr and
  // ends the run with kFaultExitCode.
  [[noreturn]] void Fault(const std::string& what);
  const std::string& fault() const { return fault_; }

  Memory& memory() { return memory_; }
  Clock& clock() { return clock_; }
  Pic& pic() { return pic_; }
  KeyboardController& keyboard() { return keyboard_; }
  Vga& vga() { return vga_; }
  Bios& bios() { return bios_; }
  EmsManager& ems() { return ems_; }
  Dos& dos() { return dos_; }
  CallFaults& call_faults() { return call_faults_; }
  const MachineOptions& options() const { return options_; }

  void SetObserver(MachineObserver* observer) { observer_ = observer; }
  MachineObserver* observer() const { return observer_; }

  // Contacts, as the boundary makes them.
  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);
  // Inline, with the EMS manager's entry called directly while vector 67h
  // leads to it: rendering maps a page before every cell, nearly always the
  // page already mapped, and the manager answers that in a few compares. Int67
  // is the manager's one way in, fast answer or not, so whatever it counts of
  // its calls (faults armed by tests, fallible calls) sees every call. The
  // common case, nothing due and no interrupt to take, calls nothing but the
  // routine, so that it needs no registers saved.
  void Interrupt(uint8_t n, Regs& r) {
    last_was_status_poll_ = false;
    clock_.Spend(kInterruptCostNs);
    if (MayBeDue() || InterruptMayBeTaken()) [[unlikely]]
      return InterruptAfterCatchUp(n, r);
    Dispatch(n, r);
  }
  FarAddress ProgramRoutine(void (*routine)());
  void CallAsInterrupt(FarAddress handler);

  // Lets time pass (a delay): events and interrupts happen meanwhile.
  void Pass(int64_t ns);
  // Brings the hardware up to the clock: edges, frames, keys, interrupts.
  void CatchUp();

  // Far addresses that the machine's own routines answer at.
  using Routine = std::function<void(Regs&)>;
  void RegisterRoutine(FarAddress at, Routine routine);

  // Host key events from another thread (the window), taken in at the next
  // contact and meant as HostKeys has them: a release no sooner than a frame
  // after its press, so that a tap sent in one instant is still seen.
  void PostKey(Key key, bool pressed);
  // Presses the key and releases it `frames` frames later (a notch of a
  // mouse wheel); another post of the key before then holds it on.
  void PostKeyHeld(Key key, int frames);
  void PostReleaseAll();
  // Events at once, in order (WheelNotches).
  void PostKeys(std::span<const HostKeys::Event> events);

  int64_t frames_displayed() const { return frames_displayed_; }
  uint32_t time_slice_releases() const { return releases_; }

 private:
  // Time passes; edges, frames and keys up to now. Inline: most contacts find
  // nothing due, and rendering makes one per cell.
  // sees_time: the program can see the time through this contact (a port
  // read: the retrace bit), so the real clock is read for it.
  void Contact(int64_t cost_ns, bool sees_time) {
    clock_.Spend(cost_ns);
    if (sees_time ? DueAt(clock_.Now()) : MayBeDue()) CatchUpHardware();
  }
  // Whether an edge or a key event is due by now, or host keys wait.
  bool DueAt(int64_t now) const {
    return now >= next_edge_ || now >= keyboard_.NextEvent() || now >= host_keys_.next_release() ||
           host_keys_waiting_.load(std::memory_order_relaxed);
  }
  // For a contact through which the program cannot see the time; false when
  // nothing is due, true also when the real clock is to be read again (by
  // CatchUpHardware, which does nothing more when nothing is due).
  bool MayBeDue() { return clock_.ContactReadsClock() || DueAt(clock_.NowAtContact()); }
  void CatchUpHardware();
  void DeliverInterrupts() {
    if (!interrupts_disabled_ && pic_.Pending() >= 0) DeliverPending();
  }
  // False when DeliverInterrupts has surely nothing to do.
  bool InterruptMayBeTaken() const { return pic_.Requested() && !interrupts_disabled_; }
  void DeliverPending();
  // Interrupt's rare case: the hardware to bring up to the clock, or an
  // interrupt to take, before the routine is called.
  void InterruptAfterCatchUp(uint8_t n, Regs& r);
  void Dispatch(uint8_t n, Regs& r) {
    if (n == 0x67 && memory_.Vector(0x67).packed() == kEmsEntry.packed() && ems_.installed())
      ems_.Int67(r);
    else
      CallVector(n, r);
  }
  void ProcessEdge(int64_t t);
  void CallVector(uint8_t n, Regs& r) {
    const VectorCache& cache = vector_cache_[n];
    // No address is out of a vector's reach (FFFF:FFFF neither): an empty
    // cache is told by its routine.
    if (cache.address == memory_.Vector(n).packed() && cache.routine)
      (*cache.routine)(r);
    else
      CallVectorSlow(n, r);
  }
  void CallVectorSlow(uint8_t n, Regs& r);
  void TakeHostKeys();
  void ReleaseTimeSlice(Regs& r);
  int64_t NextEvent() const;
  void InstallVectors();

  MachineOptions options_;
  Memory memory_;
  Clock clock_{options_.real_time, options_.clock_rate, options_.host_time};
  Pic pic_;
  KeyboardController keyboard_{pic_};
  Vga vga_{memory_};
  Bios bios_{*this};
  CallFaults call_faults_{options_.fail_call, options_.record_calls};
  EmsManager ems_{memory_, options_.ems_pages, call_faults_};
  Dos dos_{*this};

  MachineObserver* observer_ = nullptr;
  std::unordered_map<uint32_t, Routine> routines_;
  // The routine each vector led to when last called, by its far address.
  struct VectorCache {
    uint32_t address = 0xFFFFFFFF;
    const Routine* routine = nullptr;
  };
  VectorCache vector_cache_[256];
  std::unordered_map<void (*)(), FarAddress> program_routines_;
  int64_t next_edge_ = 0;
  int64_t frames_displayed_ = 0;
  bool interrupts_disabled_ = false;
  uint64_t interrupts_delivered_ = 0;
  bool last_was_status_poll_ = false;
  bool waited_for_retrace_ = false;
  uint32_t releases_ = 0;
  bool running_ = false;
  std::string fault_;

  std::mutex host_mutex_;
  std::vector<HostKeys::Event> posted_keys_;  // from another thread, not yet taken
  std::atomic<bool> host_keys_waiting_{false};
  // The program's side, in nanoseconds: a user's keys.
  HostKeys host_keys_{timing::FrameStart(1), timing::FrameStart(1), true};
};

// An observer put in front of the one the machine has (if any), which still
// hears everything: a front end adds what it watches without taking it from
// the others. Overrides call the base to pass the news on.
class ChainedObserver : public MachineObserver {
 public:
  void Attach(Machine& machine) {
    next_ = machine.observer();
    machine.SetObserver(this);
  }
  void OnFrame(Machine& m, int64_t number) override {
    if (next_) next_->OnFrame(m, number);
  }
  void OnIdle(Machine& m) override {
    if (next_) next_->OnIdle(m);
  }
  void OnFileOpened(Machine& m, const DosOpenRecord& record,
                    const std::filesystem::path& host) override {
    if (next_) next_->OnFileOpened(m, record, host);
  }

 private:
  MachineObserver* next_ = nullptr;
};

// The machine that the boundary talks to; inline, as the boundary makes a
// contact through it for every cell rendered.
extern Machine* g_current;
inline Machine& CurrentMachine() {
  return *g_current;
}

}  // namespace sg
