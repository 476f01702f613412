// Finished frames handed from the program's thread to a window's thread.
// The program's side composes a frame only once the window has taken the
// one before, so a slow window costs the machine nothing.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "machine.h"
#include "pc/vga/frame.h"

namespace sg {

class FrameMailbox {
 public:
  // Program's side.
  bool Wanted() const { return wanted_.load(std::memory_order_acquire); }
  void Put(Frame& frame);  // takes the frame's contents

  // Window's side: the newest frame not taken yet, if there is one.
  bool Take(Frame& frame);
  // Called on the program's thread after each Put, so that the window can
  // sleep until there is something to show. Set before the program runs.
  void OnPut(std::function<void()> notify) { notify_ = std::move(notify); }

 private:
  std::mutex mutex_;
  Frame slot_;
  bool full_ = false;
  std::atomic<bool> wanted_{true};
  std::function<void()> notify_;
};

// Everything a displayed frame is composed from. Two frames with the same
// inputs are the same picture, so a view at rest need not be composed again.
struct FrameInputs {
  std::vector<uint8_t> text;
  std::array<uint8_t, 768> dac{};
  std::array<uint8_t, 32> crtc{};
  std::array<uint8_t, 32> attribute{};
  uint16_t start = 0;
  uint8_t preset = 0, msl = 0;
  bool blink = false, cursor = false;
  int font_height = 0;
  VgaSettings settings;
  friend bool operator==(const FrameInputs&, const FrameInputs&) = default;

  void Take(const Vga& vga);
};

// Fills a mailbox at each displayed frame that differs from the last one put
// there, and hands the machine's news on to another observer (a key script).
class FrameFeeder : public MachineObserver {
 public:
  FrameFeeder(FrameMailbox& mailbox, MachineObserver* next) : mailbox_(mailbox), next_(next) {}
  void OnFrame(Machine& machine, int64_t number) override;
  void OnIdle(Machine& machine) override;

 private:
  FrameMailbox& mailbox_;
  MachineObserver* next_;
  Frame scratch_;
  FrameInputs last_, now_;
  bool any_ = false;
};

}  // namespace sg
