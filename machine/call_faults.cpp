#include "call_faults.h"

namespace sg {

bool CallFaults::Slow(uint8_t interrupt, uint8_t function) {
  if (record_) calls_.push_back({count_, interrupt, function});
  if (count_ != armed_) return false;
  failed_ = Call{count_, interrupt, function};
  Rearm();  // past the armed call: only recording stays slow
  return true;
}

const char* CallFaults::Name(uint8_t interrupt, uint8_t function) {
  if (interrupt == 0x21) {
    switch (function) {
      case 0x3D:
        return "open";
      case 0x3E:
        return "close";
      case 0x3F:
        return "read";
      case 0x42:
        return "seek";
      case 0x48:
        return "allocate";
      case 0x49:
        return "free";
      case 0x4A:
        return "resize";
      case 0x4E:
        return "find first";
      case 0x4F:
        return "find next";
    }
  } else if (interrupt == 0x67) {
    switch (function) {
      case 0x40:
        return "get status";
      case 0x41:
        return "get page frame address";
      case 0x42:
        return "get unallocated page count";
      case 0x43:
        return "allocate pages";
      case 0x44:
        return "map handle page";
      case 0x45:
        return "deallocate pages";
      case 0x46:
        return "get version";
    }
  }
  return "other";
}

}  // namespace sg
