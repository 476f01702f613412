// The adapter through its ports and the BIOS video services.
#include "display/vga.h"

#include "boundary.h"

uint8_t ReadCrtc(uint8_t index) {
  OutPortB(kCrtcIndex, index);
  return InPortB(kCrtcData);
}

// One word write: the index from the low byte, the register from the high.
void WriteCrtc(uint8_t index, uint8_t value) {
  OutPortW(kCrtcIndex, uint16_t((value << 8) | index));
}

void SetVideoMode(uint8_t mode) {
  Regs r = {};
  r.ax = mode;
  Intr(0x10, r);
}

void SetCursorShape(uint16_t start_end) {
  Regs r = {};
  r.ax = 0x0100;
  r.cx = start_end;
  Intr(0x10, r);
}
