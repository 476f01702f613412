// Time of the machine, in nanoseconds since boot. The virtual clock moves
// only by the costs of contacts and by jumps to the next event, so that the
// same input gives the same run; the real clock follows the host's clock.
// One concrete class, so that the cost of a contact stays a few instructions.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace sg {

class Clock {
 public:
  explicit Clock(bool real_time) : real_(real_time), start_(std::chrono::steady_clock::now()) {}

  bool IsVirtual() const { return !real_; }

  int64_t Now() const { return real_ ? Elapsed() : now_; }

  // A contact with the hardware took this long.
  void Spend(int64_t ns) {
    if (!real_) now_ += ns;
  }

  // Nothing can happen before t: the virtual clock jumps there, the real one
  // sleeps until then or until Wake().
  void WaitUntil(int64_t t) {
    if (!real_) {
      if (t > now_) now_ = t;
      return;
    }
    std::unique_lock lock(mutex_);
    wake_.wait_until(lock, start_ + std::chrono::nanoseconds(t), [&] { return woken_; });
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
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                start_)
        .count();
  }

  bool real_;
  int64_t now_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
};

}  // namespace sg
