// The calls that can fail on a real PC, and the one way to make them fail.
// Counted in the order the program makes them: DOS open, close, read, seek,
// allocate, free, resize, find first and find next, and every EMS manager
// function. A call fails with the error DOS or the manager gives when:
// - it is the armed K-th of the run, so that a sweep can try every failure
//   point of a run in turn (a record of all of them tells the sweep how many
//   there are);
// - a test's rule names it: the nth call of one function from the rule on,
//   and so many after it, or every open of one DOS name.
//
// For a fast path (an answer given inline, before the full service routine):
// it takes its fast answer only when CountPlain() has counted the call, and
// otherwise goes the full way, which calls Fails(). Either is one increment
// and one compare while nothing is recorded; the armed call, rules and
// recording go to the slow side.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sg {

class CallFaults {
 public:
  struct Call {
    uint64_t number;    // 1 for the first fallible call of the run
    uint8_t interrupt;  // 21h or 67h
    uint8_t function;   // AH on entry
  };

  static constexpr uint64_t kEvery = std::numeric_limits<uint64_t>::max();

  // Calls of one function that a test makes fail, counted from the rule on.
  struct Rule {
    uint8_t interrupt = 0x21;
    uint8_t function = 0;
    uint64_t nth = 1;    // the first of them to fail (1: the next call)
    uint64_t count = 1;  // how many fail from there on; kEvery: all
    uint16_t error = 0;  // 0: the error the function gives when it fails
    // Opens only: of this DOS name (any case), seen where DOS has found the
    // name's entry (a file gone since the search, one without permission).
    std::string name;
  };

  // armed: the number of the call to fail (0: none); record: keep every call.
  explicit CallFaults(uint64_t armed = 0, bool record = false) : armed_(armed), record_(record) {
    Rearm();
  }

  // Whether a call of this function can fail (every EMS function can).
  static bool Fallible(uint8_t interrupt, uint8_t function);
  // What the function is, e.g. "open" or "map handle page"; "other" for one
  // that no program of ours calls.
  static const char* Name(uint8_t interrupt, uint8_t function);
  // The error a failed call gives: a DOS error, or the manager's status.
  static uint16_t Error(uint8_t interrupt, uint8_t function);

  // Counts one fallible call: the error it is to fail with, 0 for none.
  uint16_t Fails(uint8_t interrupt, uint8_t function) {
    if (++count_ < slow_from_) return 0;
    return Slow(interrupt, function);
  }

  // Counts the call and says true when it is neither the armed one nor
  // recorded, and no rule may fail it; false: nothing counted, and Fails()
  // is to count it.
  bool CountPlain() {
    if (count_ + 1 >= slow_from_) return false;
    ++count_;
    return true;
  }

  // An open that found the entry of this DOS name: the error a rule of the
  // name fails it with, 0 for none. Not counted: the call was.
  uint16_t FailsOpenOf(std::string_view dos_name);

  // Rules hold until they are used up, through the programs of a run.
  void Add(Rule rule);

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

 private:
  static constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

  struct ActiveRule {
    Rule rule;
    uint64_t seen = 0;  // calls it matched so far
  };

  uint16_t Slow(uint8_t interrupt, uint8_t function);
  // Counts a call that the rule matches: whether the rule fails it.
  bool Take(ActiveRule& active);
  void DropUsedUp();
  void Rearm();

  uint64_t armed_;
  bool record_;
  uint64_t count_ = 0;
  uint64_t slow_from_ = kNever;  // the first call number that needs Slow()
  std::vector<Call> calls_;
  std::optional<Call> failed_;
  std::vector<ActiveRule> rules_;
};

}  // namespace sg
