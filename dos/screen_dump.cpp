// SCRDUMP NAME: writes the text screen to the file NAME, for tests that read
// what a program left on the screen. 25 lines of 80 characters (a cell of
// character 0 as a blank), then a line "cursor ROW COL SHAPE" with the BIOS
// cursor position (0-based) and cursor shape in hexadecimal.
#include "boundary.h"
#include "dos_main.h"

namespace {

enum : uint16_t { kTextSegment = 0xB800, kColumns = 80, kRows = 25 };

uint8_t Line[kColumns + 2];

void Dos(Regs& r) {
  Intr(0x21, r);
}

void Write(uint16_t handle, const uint8_t* data, uint16_t count) {
  FarPtr area = TransferArea();
  for (uint16_t i = 0; i < count; ++i) PokeB(area.seg, uint16_t(area.off + i), data[i]);
  Regs r = {};
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = count;
  r.ds = area.seg;
  r.dx = area.off;
  Dos(r);
}

void Hex(uint8_t* out, uint16_t v) {
  for (int16_t i = 3; i >= 0; --i) {
    uint8_t d = uint8_t(v & 15);
    out[i] = uint8_t(d < 10 ? '0' + d : 'A' + d - 10);
    v >>= 4;
  }
}

}  // namespace

uint8_t DosMain() {
  // The name: the first word of the command tail.
  Regs r = {};
  r.ax = 0x6200;
  Dos(r);
  uint16_t psp = r.bx;
  uint16_t length = PeekB(psp, 0x80);
  FarPtr area = TransferArea();
  uint16_t i = 0, n = 0;
  while (i < length && PeekB(psp, uint16_t(0x81 + i)) == ' ') ++i;
  while (i < length && n < 100) {
    uint8_t c = PeekB(psp, uint16_t(0x81 + i++));
    if (c == ' ' || c == 0x0D) break;
    PokeB(area.seg, uint16_t(area.off + n++), c);
  }
  if (n == 0) return 1;
  PokeB(area.seg, uint16_t(area.off + n), 0);

  r = {};
  r.ax = 0x3C00;  // create
  r.ds = area.seg;
  r.dx = area.off;
  Dos(r);
  if (r.carry()) return 2;
  uint16_t handle = r.ax;

  for (uint16_t row = 0; row < kRows; ++row) {
    for (uint16_t col = 0; col < kColumns; ++col) {
      uint8_t c = PeekB(kTextSegment, uint16_t((row * kColumns + col) * 2));
      Line[col] = c == 0 ? ' ' : c;
    }
    Line[kColumns] = '\r';
    Line[kColumns + 1] = '\n';
    Write(handle, Line, kColumns + 2);
  }

  r = {};
  r.ax = 0x0300;
  Intr(0x10, r);
  uint8_t text[] = "cursor .. .. ....\r\n";
  uint8_t row = r.dh(), col = r.dl();
  text[7] = uint8_t('0' + row / 10);
  text[8] = uint8_t('0' + row % 10);
  text[10] = uint8_t('0' + col / 10);
  text[11] = uint8_t('0' + col % 10);
  Hex(text + 13, r.cx);
  Write(handle, text, sizeof text - 1);

  r = {};
  r.ax = 0x3E00;
  r.bx = handle;
  Dos(r);
  return 0;
}
