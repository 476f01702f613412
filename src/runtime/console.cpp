// Console services on the BIOS video services alone.
#include "runtime/console.h"

#include "boundary.h"
#include "runtime/text.h"

enum : uint16_t {
  kBiosDataSegment = 0x0040,
  kRowsMinusOne = 0x0084,  // rows on screen - 1, in the BIOS data area
};

static void Video(Regs& r) {
  Intr(0x10, r);
}

static void Teletype(char c) {
  Regs r = {};
  r.ax = uint16_t(0x0E00 | uint8_t(c));
  Video(r);
}

void WriteString(const char* s) {
  while (*s != 0) Teletype(*s++);
}

void WriteNumber(int32_t n) {
  char text[12];
  FormatNumber(n, 0, text);
  WriteString(text);
}

void WriteLineEnd() {
  Teletype('\r');
  Teletype('\n');
}

void WriteLine(const char* s) {
  WriteString(s);
  WriteLineEnd();
}

static uint16_t CursorPosition() {
  Regs r = {};
  r.ax = 0x0300;
  Video(r);
  return r.dx;
}

int16_t WhereX() {
  return int16_t((CursorPosition() & 0xFF) + 1);
}
int16_t WhereY() {
  return int16_t((CursorPosition() >> 8) + 1);
}

// Positions outside 1..256 are taken as the nearest one inside.
void GotoXY(int16_t x, int16_t y) {
  if (x < 1) x = 1;
  if (x > 256) x = 256;
  if (y < 1) y = 1;
  if (y > 256) y = 256;
  Regs r = {};
  r.ax = 0x0200;
  r.dx = uint16_t(((y - 1) << 8) | (x - 1));
  Video(r);
}

uint16_t CurrentTextMode() {
  Regs r = {};
  r.ax = 0x0F00;
  Video(r);
  uint16_t mode = r.al();
  if (PeekB(kBiosDataSegment, kRowsMinusOne) > 24) mode |= kFont8x8;
  return mode;
}

void SetTextMode(uint16_t mode) {
  Regs r = {};
  r.ax = uint16_t(mode & 0xFF);
  Video(r);
  if (mode & kFont8x8) {
    r = {};
    r.ax = 0x1112;  // load the 8 x 8 font, block 0
    Video(r);
  }
}

void Delay(uint16_t ms) {
  uint32_t us = uint32_t(ms) * 1000;
  Regs r = {};
  r.ax = 0x8600;
  r.cx = uint16_t(us >> 16);
  r.dx = uint16_t(us);
  Intr(0x15, r);
}
