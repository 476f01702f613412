// Time of the machine, in nanoseconds since boot. The virtual clock moves
// only by the costs of contacts and by jumps to the next event, so that the
// same input gives the same run; the real clock follows the host's clock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace sg {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t Now() = 0;
  // A contact with the hardware took this long.
  virtual void Spend(int64_t ns) = 0;
  // Nothing can happen before t: the virtual clock jumps there, the real one
  // sleeps until then or until Wake().
  virtual void WaitUntil(int64_t t) = 0;
  // From another thread: something arrived that the machine should see now.
  virtual void Wake() {}
  virtual bool IsVirtual() const = 0;
};

class VirtualClock final : public Clock {
 public:
  int64_t Now() override { return now_; }
  void Spend(int64_t ns) override { now_ += ns; }
  void WaitUntil(int64_t t) override {
    if (t > now_) now_ = t;
  }
  bool IsVirtual() const override { return true; }

 private:
  int64_t now_ = 0;
};

class RealClock final : public Clock {
 public:
  RealClock() : start_(std::chrono::steady_clock::now()) {}
  int64_t Now() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                start_)
        .count();
  }
  void Spend(int64_t) override {}
  void WaitUntil(int64_t t) override {
    std::unique_lock lock(mutex_);
    wake_.wait_until(lock, start_ + std::chrono::nanoseconds(t), [&] { return woken_; });
    woken_ = false;
  }
  void Wake() override {
    {
      std::lock_guard lock(mutex_);
      woken_ = true;
    }
    wake_.notify_one();
  }
  bool IsVirtual() const override { return false; }

 private:
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
};

}  // namespace sg
