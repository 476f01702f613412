// Time of the machine, in nanoseconds since boot. The virtual clock moves
// only by the costs of contacts and by jumps to the next event, so that the
// same input gives the same run; the real clock follows the host's clock.
// One concrete class, so that the cost of a contact stays a few instructions.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

namespace sg {

// The host's time as the real clock reads it and sleeps on it: the steady
// clock when none is given, or a stand-in that a test moves itself.
class HostTime {
 public:
  virtual ~HostTime() = default;
  virtual int64_t Now() = 0;                // nanoseconds
  virtual void SleepUntil(int64_t ns) = 0;  // returns at ns or later
};

class Clock {
 public:
  // rate: machine seconds to a host second, for the real clock (a display
  // that refreshes at 60 Hz shows every frame at 60 / 70.086).
  explicit Clock(bool real_time, double rate = 1.0, HostTime* host = nullptr)
      : real_(real_time),
        rate_(rate > 0 ? rate : 1.0),
        host_(host),
        start_(std::chrono::steady_clock::now()) {}

  bool IsVirtual() const { return !real_; }

  int64_t Now() const { return real_ ? Elapsed() : now_; }

  // The time for a contact through which the program cannot see it (a port
  // write, a software interrupt), needed only to find events that are due.
  // Reading the host's clock costs more than such a contact, so the real
  // clock's last Read() stands for it, and ContactReadsClock() asks for a
  // new reading at every kContactsPerReading-th one. Port reads, delays and
  // waits take Now().
  int64_t NowAtContact() const { return real_ ? reading_ : now_; }
  bool ContactReadsClock() {
    if (!real_ || --contacts_until_reading_ > 0) return false;
    contacts_until_reading_ = kContactsPerReading;
    return true;
  }
  // Now(), kept as the last reading for the contacts that follow.
  int64_t Read() { return real_ ? reading_ = Elapsed() : now_; }

  // A contact with the hardware took this long.
  void Spend(int64_t ns) {
    if (!real_) now_ += ns;
  }

  // Called before each jump of the virtual clock, from inside the wait. A
  // front end that runs the machine on its host's only thread (the page) may
  // take control back there and resume the wait when the machine's time may
  // go on; none is set elsewhere.
  using JumpHook = std::function<void(int64_t now, int64_t until)>;
  void SetJumpHook(JumpHook hook) { jump_hook_ = std::move(hook); }

  // Nothing can happen before t: the virtual clock jumps there, the real one
  // sleeps until then or until Wake().
  void WaitUntil(int64_t t) {
    if (!real_) {
      if (jump_hook_) jump_hook_(now_, t);
      if (t > now_) now_ = t;
      return;
    }
    auto host_ns = std::chrono::nanoseconds(int64_t(double(t) / rate_));
    if (host_) {
      host_->SleepUntil(host_ns.count());
      return;
    }
    std::unique_lock lock(mutex_);
    wake_.wait_until(lock, start_ + host_ns, [&] { return woken_; });
    woken_ = false;
  }

  // From another thread: something arrived that the machine should see now.
  void Wake() {
    if (!real_) return;
    {
      std::lock_guard lock(mutex_);
      woken_ = true;
    }
    wake_.notify_one();
  }

 private:
  int64_t Elapsed() const {
    auto host_ns = host_ ? host_->Now()
                         : std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now() - start_)
                               .count();
    return rate_ == 1.0 ? host_ns : int64_t(double(host_ns) * rate_);
  }

  static constexpr int kContactsPerReading = 64;  // well under a microsecond of contacts

  bool real_;
  double rate_;
  HostTime* host_;
  int64_t now_ = 0;
  JumpHook jump_hook_;
  int64_t reading_ = 0;  // the real clock at its last reading for a contact
  int contacts_until_reading_ = 1;
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
};

}  // namespace sg
