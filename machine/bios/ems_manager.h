// A LIM EMS 4.0 manager: functions 40h-46h with their status codes, the
// device header "EMMXXXX0", a page frame at E000h, pages taken from the host
// lazily, and bank switching that copies a page only when the page in the
// window really changes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "boundary.h"
#include "call_faults.h"
#include "pc/memory.h"

namespace sg {

class EmsManager {
 public:
  static constexpr uint32_t kPageSize = 0x4000;
  static constexpr uint8_t kPhysicalPages = 4;
  static constexpr uint16_t kMaxHandles = 255;  // handle 0 belongs to the system
  // A logical page that was never written reads as this byte.
  static constexpr uint8_t kFreshPageByte = 0x00;
  // A physical page with nothing mapped reads as open bus.
  static constexpr uint8_t kUnmappedByte = 0xFF;

  // LIM status codes (AH).
  enum Status : uint8_t {
    kOk = 0x00,
    kSoftwareFault = 0x80,
    kBadHandle = 0x83,
    kBadFunction = 0x84,
    kNoHandles = 0x85,
    kMoreThanTotal = 0x87,
    kMoreThanFree = 0x88,
    kZeroPages = 0x89,
    kBadLogicalPage = 0x8A,
    kBadPhysicalPage = 0x8B,
  };

  // One manager call, as a test sees it in the log.
  struct Call {
    uint8_t function;  // AH on entry
    uint8_t al;        // AL on entry
    uint16_t bx, dx;   // on entry
    uint8_t status;    // AH on return
    friend bool operator==(const Call&, const Call&) = default;
  };

  // Every call counts as fallible in calls, and fails with the status that
  // calls gives (80h unless a rule says otherwise), doing nothing.
  EmsManager(Memory& memory, uint16_t total_pages, CallFaults& calls);

  bool installed() const { return total_pages_ > 0; }
  // Writes the device header at layout::kEmsDriverSegment.
  void InstallHeader();
  // Rendering maps before every cell, nearly always the page already in the
  // window: that answer takes a few compares, inline, once the call has been
  // counted. A window that holds a page implies a valid handle and a logical
  // page in range. Everything else, and a call that is to fail or to be
  // recorded, goes to Call67, which counts it.
  void Int67(Regs& r) {
    if (MapsMappedPage(r) && calls_.CountPlain()) {
      r.set_ah(kOk);
      return;
    }
    Call67(r);
  }

  uint16_t total_pages() const { return total_pages_; }
  uint16_t free_pages() const { return uint16_t(total_pages_ - pages_held_); }
  // Pages allocated under all open handles, and the number of open handles:
  // both 0 once a program has given back everything.
  uint16_t pages_held() const { return pages_held_; }
  uint16_t handles_open() const { return handles_open_; }
  // Logical pages that have host memory behind them.
  size_t host_pages() const { return host_pages_; }
  // Map calls that changed what a physical page shows.
  uint64_t bank_switches() const { return bank_switches_; }

  void SetCallLog(bool on) { logging_ = on; }
  const std::vector<Call>& call_log() const { return log_; }
  void ClearCallLog() { log_.clear(); }

  // A window with nothing mapped holds kUnmappedByte throughout; with the
  // guard on, a window found otherwise when a page is next mapped into it (or
  // when a test asks) was written while unmapped, and the first such finding
  // is kept. Off by default: it costs a scan of the window at every mapping.
  void SetUnmappedGuard(bool on) { guard_ = on; }
  // Scans every unmapped window now; false once any finding is kept.
  bool CheckUnmappedWindows();
  // The first finding, e.g. "physical page 1 written at offset 0010h while
  // unmapped"; empty when none.
  const std::string& guard_finding() const { return guard_finding_; }

 private:
  using Page = std::array<uint8_t, kPageSize>;
  struct Handle {
    bool open = false;
    std::vector<std::unique_ptr<Page>> pages;  // null: never written back
  };
  struct Window {
    uint16_t handle = 0;  // 0: nothing mapped
    uint16_t logical = 0;
  };

  bool MapsMappedPage(const Regs& r) const {
    // AH 44h with a physical page in AL, in one compare.
    uint16_t physical = uint16_t(r.ax - 0x4400);
    if (physical >= kPhysicalPages || logging_) return false;
    const Window& w = windows_[physical];
    return w.handle == r.dx && w.logical == r.bx && w.handle != 0;
  }
  void Call67(Regs& r);
  void Dispatch(Regs& r);
  uint8_t Allocate(Regs& r);
  uint8_t Map(uint8_t physical, uint16_t logical, uint16_t handle);
  uint8_t Deallocate(uint16_t handle);
  bool ValidHandle(uint16_t handle) const {
    return handle >= 1 && handle <= kMaxHandles && handles_[handle].open;
  }
  uint8_t* Frame(uint8_t physical) {
    return memory_.data() + (uint32_t(kFrameSegment) << 4) + physical * kPageSize;
  }
  void SaveWindow(uint8_t physical);
  void LoadWindow(uint8_t physical, uint16_t handle, uint16_t logical);
  void CheckUnmappedWindow(uint8_t physical);

  static constexpr uint16_t kFrameSegment = 0xE000;

  Memory& memory_;
  uint16_t total_pages_;
  CallFaults& calls_;
  uint16_t pages_held_ = 0;
  uint16_t handles_open_ = 0;
  size_t host_pages_ = 0;
  uint64_t bank_switches_ = 0;
  std::array<Handle, kMaxHandles + 1> handles_;
  std::array<Window, kPhysicalPages> windows_;
  bool logging_ = false;
  std::vector<Call> log_;
  bool guard_ = false;
  std::string guard_finding_;
};

}  // namespace sg
