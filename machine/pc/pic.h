// The interrupt controller, as far as IRQ1 goes: a request is held until the
// previous one has had its end-of-interrupt.
#pragma once

#include <cstdint>

namespace sg {

class Pic {
 public:
  static constexpr uint16_t kCommandPort = 0x20;
  static constexpr uint8_t kEndOfInterrupt = 0x20;
  static constexpr uint8_t kVectorBase = 0x08;  // IRQ n raises vector 8 + n

  void Raise(int irq) { request_ |= uint8_t(1u << irq); }
  void Lower(int irq) { request_ &= uint8_t(~(1u << irq)); }

  // The IRQ the CPU should take now, or -1: requested and not in service
  // (nor any IRQ of higher priority in service).
  int Pending() const {
    if (!Requested()) return -1;  // the common case, in one test
    for (int irq = 0; irq < 8; ++irq) {
      if (in_service_ & (1u << irq)) return -1;
      if (request_ & (1u << irq)) return irq;
    }
    return -1;
  }
  // Some IRQ is requested and not in service: Pending() may name one.
  bool Requested() const { return (request_ & ~in_service_) != 0; }
  void Acknowledge(int irq) {
    request_ &= uint8_t(~(1u << irq));
    in_service_ |= uint8_t(1u << irq);
  }
  void WriteCommand(uint8_t v) {
    if (v == kEndOfInterrupt) {  // non-specific: the highest in service ends
      for (int irq = 0; irq < 8; ++irq)
        if (in_service_ & (1u << irq)) {
          in_service_ &= uint8_t(~(1u << irq));
          ++eoi_count_;
          break;
        }
    }
  }
  bool InService(int irq) const { return (in_service_ & (1u << irq)) != 0; }
  uint32_t eoi_count() const { return eoi_count_; }

 private:
  uint8_t request_ = 0;
  uint8_t in_service_ = 0;
  uint32_t eoi_count_ = 0;
};

}  // namespace sg
