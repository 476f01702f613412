// The BIOS: video services (INT 10h), the wait service (INT 15h AH = 86h),
// the BIOS data area at 0040h and the BIOS's own keyboard routine (the first
// vector 9), which fills the keyboard buffer at 0040:001Eh.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/hardware.h"

namespace sg {

class Machine;

class Bios {
 public:
  explicit Bios(Machine& machine);

  // Power-on: the data area, mode 3 with the default palette, and a prompt
  // line that shows the command line, the cursor below it.
  void Boot(const std::string& command_line);

  void Int10(Regs& r);
  void Int15(Regs& r);
  void KeyboardRoutine();  // INT 9 as the BIOS handles it

  // Echo of console characters (AH = 09h, 0Ah, 0Eh) to the host, as UTF-8.
  void SetEcho(bool on) { echo_ = on; }

 private:
  Machine& machine_;
  bool echo_ = false;
};

}  // namespace sg
