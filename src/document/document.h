// The Document: the picture, 80-column rows of cells in the EMS pages, 100
// rows to a page, and the one cell writer that fills it.
#pragma once

#include <stdint.h>

enum : int32_t {
  kColumns = 80,
  kRowBytes = 160,
  kPageRows = 100,
  kPageBytes = 16000,  // the cells of one page; the last 384 bytes are unused
};

extern int32_t CursorX;      // column of the next cell
extern int32_t CursorY;      // row of the next cell
extern uint8_t CurrentChar;  // character of the next cell
extern uint8_t CurrentAttr;  // attribute of the next cell
extern int32_t MaxLine;      // highest row reached in this rendering
extern int32_t HighestPage;  // highest page written (and blanked) in this rendering

void BlankPage();
void PutCell();
// Blanks every page after HighestPage up to page (within the allocation), so
// that no row a picture passed over shows what a page held before.
void BlankPagesUpTo(int32_t page);
