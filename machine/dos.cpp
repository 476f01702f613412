#include "dos.h"

#include "machine.h"

namespace sg {

Dos::Dos(Machine& machine) : machine_(machine) {}

void Dos::Boot(const std::string&) {}

void Dos::Int21(Regs& r) {
  if (r.ah() == 0x4C) machine_.Exit(r.al());
  r.flags |= kCarryFlag;
  r.ax = 1;  // invalid function
}

}  // namespace sg
