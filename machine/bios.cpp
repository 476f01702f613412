#include "bios.h"

#include "machine.h"

namespace sg {

Bios::Bios(Machine& machine) : machine_(machine) {}

void Bios::Boot(const std::string&) {}
void Bios::Int10(Regs&) {}
void Bios::Int15(Regs&) {}
void Bios::KeyboardRoutine() {}

}  // namespace sg
