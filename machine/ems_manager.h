// A LIM EMS 4.0 manager: functions 40h-46h with their status codes, the
// device header "EMMXXXX0", a page frame at E000h, pages taken from the host
// lazily, and bank switching that copies a page only when the page in the
// window really changes.
#pragma once

#include <cstdint>

#include "memory.h"
#include "runtime/hardware.h"

namespace sg {

class EmsManager {
 public:
  EmsManager(Memory& memory, uint16_t total_pages);

  bool installed() const { return total_pages_ > 0; }
  // Writes the device header at layout::kEmsDriverSegment.
  void InstallHeader();
  void Int67(Regs& r);

  uint16_t total_pages() const { return total_pages_; }
  uint16_t free_pages() const;

 private:
  Memory& memory_;
  uint16_t total_pages_;
};

}  // namespace sg
