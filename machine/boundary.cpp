// The hardware boundary on the emulated machine.
#include "boundary.h"

#include "layout.h"
#include "machine.h"

namespace sg_boundary {
uint8_t* memory = nullptr;
}

using sg::CurrentMachine;

uint8_t InPortB(uint16_t port) {
  return CurrentMachine().In(port);
}
void OutPortB(uint16_t port, uint8_t value) {
  CurrentMachine().Out(port, value);
}
void OutPortW(uint16_t port, uint16_t value) {
  CurrentMachine().Out(port, uint8_t(value));
  CurrentMachine().Out(uint16_t(port + 1), uint8_t(value >> 8));
}

void Intr(uint8_t n, Regs& r) {
  CurrentMachine().Interrupt(n, r);
}

FarPtr RoutineAddress(void (*routine)()) {
  sg::FarAddress a = CurrentMachine().ProgramRoutine(routine);
  return {a.seg, a.off};
}

void CallAsInterrupt(FarPtr handler) {
  CurrentMachine().CallAsInterrupt({handler.seg, handler.off});
}

FarPtr TransferArea() {
  return {sg::layout::kProgramDataSegment, 0};
}
