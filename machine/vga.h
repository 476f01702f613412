// The VGA adapter in colour text mode: text memory at B8000h, the CRT
// controller, the DAC, the attribute controller's palette and Input Status 1.
// The machine tells it when a retrace begins and ends; it latches the start
// address at the start and Preset Row Scan and Maximum Scan Line at the end,
// and composes the frame that follows from those and from text memory.
#pragma once

#include <cstdint>

#include "frame.h"
#include "memory.h"

namespace sg {

class Vga {
 public:
  explicit Vga(Memory& memory);

  static bool HandlesPort(uint16_t port);
  uint8_t Read(uint16_t port);
  void Write(uint16_t port, uint8_t value);

  void BeginRetrace();
  void EndRetrace();
  bool in_retrace() const { return in_retrace_; }

  // What a BIOS mode set does to the adapter: registers, DAC and attribute
  // palette to the mode's defaults.
  void ResetForMode3();

  // The frame just displayed, from the latched registers.
  void ComposeFrame(Frame& frame) const;

 private:
  Memory& memory_;
  bool in_retrace_ = false;
};

}  // namespace sg
