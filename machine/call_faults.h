// The calls that can fail on a real PC, counted in the order the program
// makes them: DOS open, close, read, seek, allocate, free, resize, find first
// and find next, and every EMS manager function. One of them, the armed
// K-th, can be made to fail, so that a sweep can try every failure point of
// a run in turn; a record of all of them tells the sweep how many there are.
//
// For a fast path (an answer given inline, before the full service routine):
// it takes its fast answer only when CountPlain() has counted the call, and
// otherwise goes the full way, which calls Fails(). Either is one increment
// and one compare while nothing is recorded; the armed call and recording go
// to the slow side.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace sg {

class CallFaults {
 public:
  struct Call {
    uint64_t number;    // 1 for the first fallible call of the run
    uint8_t interrupt;  // 21h or 67h
    uint8_t function;   // AH on entry
  };

  // armed: the number of the call to fail (0: none); record: keep every call.
  explicit CallFaults(uint64_t armed = 0, bool record = false) : armed_(armed), record_(record) {
    Rearm();
  }

  // Counts one fallible call; true when it is the one to fail.
  bool Fails(uint8_t interrupt, uint8_t function) {
    if (++count_ < slow_from_) return false;
    return Slow(interrupt, function);
  }

  // Counts the call and says true when it is neither the armed one nor
  // recorded; false: nothing counted, and Fails() is to count it.
  bool CountPlain() {
    if (count_ + 1 >= slow_from_) return false;
    ++count_;
    return true;
  }

  // A program starts: its calls are counted from 1 again.
  void BeginProgram() {
    count_ = 0;
    calls_.clear();
    failed_.reset();
    Rearm();
  }

  uint64_t count() const { return count_; }
  uint64_t armed() const { return armed_; }
  const std::vector<Call>& calls() const { return calls_; }
  // The armed call once it has been made and failed; none before.
  const std::optional<Call>& failed() const { return failed_; }

  // What the function is, e.g. "open" or "map handle page"; "other" for one
  // that no program of ours calls.
  static const char* Name(uint8_t interrupt, uint8_t function);

 private:
  static constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

  bool Slow(uint8_t interrupt, uint8_t function);
  void Rearm() { slow_from_ = record_ ? 0 : count_ < armed_ ? armed_ : kNever; }

  uint64_t armed_;
  bool record_;
  uint64_t count_ = 0;
  uint64_t slow_from_ = kNever;  // the first call number that needs Slow()
  std::vector<Call> calls_;
  std::optional<Call> failed_;
};

}  // namespace sg
