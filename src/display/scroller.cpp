#include "display/scroller.h"

#include "boundary.h"
#include "display/vga.h"
#include "document/document.h"
#include "ems/ems.h"
#include "shared/driver_state.h"

SG_STATE int32_t CurrentBlock;
SG_STATE uint8_t ActiveHalf;

enum : int32_t {
  kBlockScanLines = 800,  // 50 rows of 16 scan lines
  kHalfBytes = 16000,     // 100 rows of text memory
  kBlockBytes = 8000,     // 50 rows
  kHalfScanLines = 1600,  // 100 rows
  kRowScanLines = 16,
  kRowCells = 80,
};

static bool InRetrace() {
  return (InPortB(kInputStatus1) & kVerticalRetrace) != 0;
}

// Copies count bytes from offset from of a Document page into text memory.
// A page past the allocation holds rows below the last row of any picture,
// which are never shown: it is not mapped, and its rows are left blank.
static void CopyFromPage(uint16_t page, uint16_t from, uint16_t to, uint16_t count) {
  if (int32_t(page) * kPageRows >= LineCapacity) {
    FarFill(kTextSegment, to, 0, count);
    return;
  }
  EmsMapPage(page, 0);
  FarCopy(EmsPageFrame, from, kTextSegment, to, count);
}

// Fills the half that is not shown with the 100 rows from block b on. The
// rows that both blocks share are taken from the shown half; the rest comes
// from the Document in expanded memory.
static void FillHiddenHalf(int32_t b, int32_t old) {
  uint16_t shown = uint16_t(kHalfBytes * ActiveHalf);
  uint16_t hidden = uint16_t(kHalfBytes * (ActiveHalf ^ 1));
  uint16_t page = uint16_t(b / 2);

  if (b % 2 == 0) {
    CopyFromPage(page, 0, hidden, kHalfBytes);
  } else if (b == old + 1) {
    FarCopy(kTextSegment, uint16_t(shown + kBlockBytes), kTextSegment, hidden, kBlockBytes);
    CopyFromPage(uint16_t(page + 1), 0, uint16_t(hidden + kBlockBytes), kBlockBytes);
  } else if (b == old - 1) {
    CopyFromPage(page, kBlockBytes, hidden, kBlockBytes);
    FarCopy(kTextSegment, shown, kTextSegment, uint16_t(hidden + kBlockBytes), kBlockBytes);
  } else {
    // A jump into an odd block shares no rows with the shown half: both
    // halves of the block come from their pages.
    CopyFromPage(page, kBlockBytes, hidden, kBlockBytes);
    CopyFromPage(uint16_t(page + 1), 0, uint16_t(hidden + kBlockBytes), kBlockBytes);
  }
}

void ScrollTo(int32_t pos) {
  if (pos < 0) pos = 0;

  int32_t old = CurrentBlock;
  int32_t b = pos / kBlockScanLines;
  int32_t r = pos % kBlockScanLines;
  CurrentBlock = b;
  if (b != old) {
    FillHiddenHalf(b, old);
    ActiveHalf ^= 1;
  }

  int32_t l = r + kHalfScanLines * ActiveHalf;
  uint16_t s = uint16_t((l / kRowScanLines) * kRowCells);
  uint8_t p = uint8_t(l % kRowScanLines);

  // The start address is taken at the start of a retrace, Preset Row Scan at
  // its end: write the one outside a retrace and the other inside the next,
  // so that both show from the same frame.
  while (InRetrace()) {
  }
  WriteCrtc(kStartAddressHigh, uint8_t(s >> 8));
  WriteCrtc(kStartAddressLow, uint8_t(s));
  while (!InRetrace()) {
  }
  WriteCrtc(kPresetRowScan, uint8_t((ReadCrtc(kPresetRowScan) & 0xE0) | p));
}
