#include "vga.h"

namespace sg {

Vga::Vga(Memory& memory) : memory_(memory) {}

bool Vga::HandlesPort(uint16_t port) { return port >= 0x3C0 && port <= 0x3DF; }

uint8_t Vga::Read(uint16_t port) {
  if (port == 0x3DA) return in_retrace_ ? 0x09 : 0x00;
  return 0xFF;
}

void Vga::Write(uint16_t, uint8_t) {}

void Vga::BeginRetrace() { in_retrace_ = true; }
void Vga::EndRetrace() { in_retrace_ = false; }
void Vga::ResetForMode3() {}
void Vga::ComposeFrame(Frame&) const { (void)memory_; }

}  // namespace sg
