#include "dos.h"

#include "machine.h"

namespace sg {

Dos::Dos(Machine& machine) : machine_(machine) {}

void Dos::Boot(const std::string&) {}

void Dos::Int21(Regs& r) {
  Memory& memory = machine_.memory();
  switch (r.ah()) {
    case 0x25:  // set interrupt vector AL to DS:DX
      memory.SetVector(r.al(), {r.ds, r.dx});
      return;
    case 0x35: {  // get interrupt vector AL into ES:BX
      FarAddress v = memory.Vector(r.al());
      r.es = v.seg;
      r.bx = v.off;
      return;
    }
    case 0x4C:
      machine_.Exit(r.al());
  }
  r.flags |= kCarryFlag;
  r.ax = 1;  // invalid function
}

}  // namespace sg
