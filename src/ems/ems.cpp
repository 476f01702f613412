#include "ems/ems.h"

#include "runtime/hardware.h"

SG_STATE uint16_t EmsPageFrame;
SG_STATE uint16_t EmsHandle;
SG_STATE uint8_t EmsStatus;

namespace {

const char kEmsDeviceName[8] = {'E', 'M', 'M', 'X', 'X', 'X', 'X', '0'};

void CallEms(Regs& r) {
  Intr(0x67, r);
  EmsStatus = r.ah();
}

}  // namespace

// The manager is present when the segment that vector 67h points into
// carries its device name at offset 0Ah. Nothing is called, so any value of
// the vector is safe.
bool EmsPresent() {
  Regs r = {};
  r.ax = 0x3567;
  Intr(0x21, r);
  for (uint16_t i = 0; i < 8; ++i)
    if (PeekB(r.es, uint16_t(0x0A + i)) != uint8_t(kEmsDeviceName[i])) return false;
  return true;
}

uint16_t EmsFreePageCount() {
  Regs r = {};
  r.ax = 0x4200;
  CallEms(r);
  return r.bx;
}

// The page frame is asked for first, so EmsPageFrame is known even when the
// allocation fails; EmsStatus ends as the allocation's status.
void EmsAllocate(uint16_t pages) {
  Regs r = {};
  r.ax = 0x4100;
  CallEms(r);
  EmsPageFrame = r.bx;

  r = {};
  r.ax = 0x4300;
  r.bx = pages;
  CallEms(r);
  EmsHandle = r.dx;
}

void EmsMapPage(uint16_t logical, uint8_t physical) {
  Regs r = {};
  r.ax = uint16_t(0x4400 | physical);
  r.bx = logical;
  r.dx = EmsHandle;
  CallEms(r);
}

void EmsRelease() {
  Regs r = {};
  r.ax = 0x4500;
  r.dx = EmsHandle;
  CallEms(r);
}
