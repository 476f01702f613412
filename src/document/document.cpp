#include "document/document.h"

#include "boundary.h"
#include "ems/ems.h"
#include "shared/driver_state.h"

SG_STATE int32_t CursorX;
SG_STATE int32_t CursorY;
SG_STATE uint8_t CurrentChar;
SG_STATE uint8_t CurrentAttr;
SG_STATE int32_t MaxLine;
SG_STATE int32_t HighestPage;

enum : uint8_t { kEndOfFileChar = 26 };

void BlankPage() {
  uint16_t blank = uint16_t(DefaultAttr << 8);
  for (uint16_t off = 0; off < kPageBytes; off += 2) PokeW(EmsPageFrame, off, blank);
}

void BlankPagesUpTo(int32_t page) {
  int32_t last_page = (LineCapacity - 1) / kPageRows;
  if (page > last_page) page = last_page;
  while (HighestPage < page) {
    ++HighestPage;
    EmsMapPage(uint16_t(HighestPage), 0);
    BlankPage();
  }
}

// The cursor moves on whether or not the cell could be stored.
static void AdvanceCursor() {
  ++CursorX;
  if (CursorX == kColumns) {
    CursorX = 0;
    ++CursorY;
  }
  // MaxLine stays a row of the allocation, so the rows it counts all exist.
  if (CursorY > MaxLine && CursorY < LineCapacity) MaxLine = CursorY;
}

void PutCell() {
  if (CurrentChar == kEndOfFileChar) return;
  // Cells outside the allocated rows or columns are dropped: their page would
  // lie outside the allocation, or their address on another row.
  if (CursorY < 0 || CursorY >= LineCapacity || CursorX < 0 || CursorX >= kColumns) {
    AdvanceCursor();
    return;
  }
  int32_t address = CursorY * kRowBytes + CursorX * 2;
  int32_t page = address / kPageBytes;
  uint16_t offset = uint16_t(address % kPageBytes);
  if (page > HighestPage + 1) BlankPagesUpTo(page - 1);  // pages passed over
  EmsMapPage(uint16_t(page), 0);
  if (page > HighestPage) {
    BlankPage();
    HighestPage = page;
  }
  PokeW(EmsPageFrame, offset, uint16_t((CurrentAttr << 8) | CurrentChar));
  AdvanceCursor();
}
