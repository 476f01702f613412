#include "ems/ems.h"

#include "boundary.h"
#include "runtime/dos.h"
#include "runtime/text.h"

SG_STATE uint16_t EmsPageFrame;
SG_STATE uint16_t EmsHandle;
SG_STATE uint8_t EmsStatus;

namespace {

const char kEmsDeviceName[8] = {'E', 'M', 'M', 'X', 'X', 'X', 'X', '0'};

void CallEms(Regs& r) {
  Intr(0x67, r);
  EmsStatus = r.ah();
}

const char* EmsErrorText(uint8_t status) {
  switch (status) {
    case 0x80:
      return "EMS software failure";
    case 0x81:
      return "EMS hardware failure";
    case 0x83:
      return "EMS handle unknown";
    case 0x8A:
      return "EMS page outside the allocation";
    case 0x8B:
      return "EMS physical page out of range";
  }
  return "EMS failure";
}

enum : uint16_t { kReportSize = 96 };

// A map that failed leaves another page, or none, in the window: every cell
// written or copied through it would be wrong, so the program ends.
[[noreturn]] void MapFailed(uint16_t logical) {
  char doing[24] = "mapping page ";
  AppendNumber(doing, sizeof doing, logical, 0);
  EmsFailure(doing);
}

}  // namespace

// e.g. "Error: EMS software failure (EMS status 80h) mapping page 3".
void EmsFailure(const char* doing) {
  static const char kHex[] = "0123456789ABCDEF";
  char line[kReportSize] = "Error: ";
  Append(line, kReportSize, EmsErrorText(EmsStatus));
  char status[] = " (EMS status ..h) ";
  status[13] = kHex[EmsStatus >> 4];
  status[14] = kHex[EmsStatus & 0x0F];
  Append(line, kReportSize, status);
  Append(line, kReportSize, doing);
  FatalReport(line);
}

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
  // 0: the manager named no page frame.
  EmsPageFrame = EmsStatus == 0 ? r.bx : 0;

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
  if (EmsStatus != 0) MapFailed(logical);
}

// Pages not given back stay taken until the PC restarts: a release that
// fails is asked for once more. EmsStatus tells how the last one went.
void EmsRelease() {
  for (uint8_t attempt = 0; attempt < 2; ++attempt) {
    Regs r = {};
    r.ax = 0x4500;
    r.dx = EmsHandle;
    CallEms(r);
    if (EmsStatus == 0) return;
  }
}
