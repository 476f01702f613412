// DOS over the host's files: vectors, the DTA, files, memory blocks, exit,
// directory search, the PSP with the command tail.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/hardware.h"

namespace sg {

class Machine;

class Dos {
 public:
  explicit Dos(Machine& machine);

  // The PSP with its command tail, the memory arena, the default DTA.
  void Boot(const std::string& command_tail);
  void Int21(Regs& r);

 private:
  Machine& machine_;
};

}  // namespace sg
