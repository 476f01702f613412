#include "bios/ems_manager.h"

#include <cstdio>
#include <cstring>

#include "layout.h"

namespace sg {

static_assert(layout::kPageFrameSegment == 0xE000);

EmsManager::EmsManager(Memory& memory, uint16_t total_pages, CallFaults& calls)
    : memory_(memory), total_pages_(total_pages), calls_(calls) {}

void EmsManager::InstallHeader() {
  // A character device header: no next driver, then the name that programs
  // look for at offset 0Ah of the segment that vector 67h points into.
  uint32_t base = uint32_t(layout::kEmsDriverSegment) << 4;
  memory_.Write16(base + 0x00, 0xFFFF);
  memory_.Write16(base + 0x02, 0xFFFF);
  memory_.Write16(base + 0x04, 0xC000);  // character device, IOCTL supported
  memory_.Write16(base + 0x06, 0x0030);  // strategy entry
  memory_.Write16(base + 0x08, 0x0038);  // interrupt entry
  static constexpr char kName[] = "EMMXXXX0";
  for (int i = 0; i < 8; ++i) memory_.Write8(base + 0x0A + i, uint8_t(kName[i]));
  for (uint8_t p = 0; p < kPhysicalPages; ++p) std::memset(Frame(p), kUnmappedByte, kPageSize);
}

void EmsManager::Call67(Regs& r) {
  uint16_t fault = calls_.Fails(0x67, r.ah());
  Call call{r.ah(), r.al(), r.bx, r.dx, 0};
  if (fault)
    r.set_ah(uint8_t(fault));  // nothing done, every other register as it came
  else
    Dispatch(r);
  if (!logging_) return;
  call.status = r.ah();
  log_.push_back(call);
}

void EmsManager::Dispatch(Regs& r) {
  uint8_t status = kOk;
  switch (r.ah()) {
    case 0x40:  // get status
      break;
    case 0x41:  // get page frame address
      r.bx = kFrameSegment;
      break;
    case 0x42:  // get unallocated page count
      r.bx = free_pages();
      r.dx = total_pages_;
      break;
    case 0x43:  // allocate pages
      status = Allocate(r);
      break;
    case 0x44:  // map handle page
      status = Map(r.al(), r.bx, r.dx);
      break;
    case 0x45:  // deallocate pages
      status = Deallocate(r.dx);
      break;
    case 0x46:  // get version: 4.0
      r.set_al(0x40);
      break;
    default:
      status = kBadFunction;
      break;
  }
  r.set_ah(status);
}

uint8_t EmsManager::Allocate(Regs& r) {
  uint16_t want = r.bx;
  if (want == 0) return kZeroPages;
  if (want > total_pages_) return kMoreThanTotal;
  if (want > free_pages()) return kMoreThanFree;
  for (uint16_t h = 1; h <= kMaxHandles; ++h) {
    Handle& handle = handles_[h];
    if (handle.open) continue;
    handle.open = true;
    handle.pages.clear();
    handle.pages.resize(want);  // no host memory yet: pages come when written back
    pages_held_ = uint16_t(pages_held_ + want);
    ++handles_open_;
    r.dx = h;
    return kOk;
  }
  return kNoHandles;
}

uint8_t EmsManager::Map(uint8_t physical, uint16_t logical, uint16_t handle) {
  if (!ValidHandle(handle)) return kBadHandle;
  if (physical >= kPhysicalPages) return kBadPhysicalPage;
  Window& w = windows_[physical];
  if (logical == 0xFFFF) {  // unmap
    if (w.handle == 0) return kOk;
    SaveWindow(physical);
    std::memset(Frame(physical), kUnmappedByte, kPageSize);
    w = {};
    ++bank_switches_;
    return kOk;
  }
  if (logical >= handles_[handle].pages.size()) return kBadLogicalPage;
  if (w.handle == handle && w.logical == logical) return kOk;  // the hot path: no copy
  if (guard_ && w.handle == 0) CheckUnmappedWindow(physical);
  SaveWindow(physical);
  // Windows are copies, so one page cannot show in two of them at once: the
  // other window gives its contents back and is left unmapped.
  for (uint8_t p = 0; p < kPhysicalPages; ++p) {
    if (p == physical || windows_[p].handle != handle || windows_[p].logical != logical) continue;
    SaveWindow(p);
    std::memset(Frame(p), kUnmappedByte, kPageSize);
    windows_[p] = {};
  }
  LoadWindow(physical, handle, logical);
  ++bank_switches_;
  return kOk;
}

uint8_t EmsManager::Deallocate(uint16_t handle) {
  if (!ValidHandle(handle)) return kBadHandle;
  for (uint8_t p = 0; p < kPhysicalPages; ++p) {
    if (windows_[p].handle != handle) continue;
    std::memset(Frame(p), kUnmappedByte, kPageSize);
    windows_[p] = {};
  }
  Handle& h = handles_[handle];
  for (auto& page : h.pages)
    if (page) --host_pages_;
  pages_held_ = uint16_t(pages_held_ - h.pages.size());
  --handles_open_;
  h.pages.clear();
  h.pages.shrink_to_fit();
  h.open = false;
  return kOk;
}

bool EmsManager::CheckUnmappedWindows() {
  for (uint8_t p = 0; p < kPhysicalPages; ++p)
    if (windows_[p].handle == 0) CheckUnmappedWindow(p);
  return guard_finding_.empty();
}

void EmsManager::CheckUnmappedWindow(uint8_t physical) {
  if (!guard_finding_.empty()) return;
  static const std::array<uint8_t, kPageSize> kUntouched = [] {
    std::array<uint8_t, kPageSize> a;
    a.fill(kUnmappedByte);
    return a;
  }();
  const uint8_t* frame = Frame(physical);
  if (std::memcmp(frame, kUntouched.data(), kPageSize) == 0) return;
  for (uint32_t i = 0; i < kPageSize; ++i) {
    if (frame[i] == kUnmappedByte) continue;
    char text[80];
    std::snprintf(text, sizeof text, "physical page %u written at offset %04Xh while unmapped",
                  unsigned(physical), unsigned(i));
    guard_finding_ = text;
    return;
  }
}

void EmsManager::SaveWindow(uint8_t physical) {
  Window& w = windows_[physical];
  if (w.handle == 0) return;
  auto& page = handles_[w.handle].pages[w.logical];
  if (!page) {
    page = std::make_unique<Page>();
    ++host_pages_;
  }
  std::memcpy(page->data(), Frame(physical), kPageSize);
}

void EmsManager::LoadWindow(uint8_t physical, uint16_t handle, uint16_t logical) {
  const auto& page = handles_[handle].pages[logical];
  if (page)
    std::memcpy(Frame(physical), page->data(), kPageSize);
  else
    std::memset(Frame(physical), kFreshPageByte, kPageSize);
  windows_[physical] = {handle, logical};
}

}  // namespace sg
