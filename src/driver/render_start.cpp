/*
 * Sets the globals that rendering and the status bar read, and later flattens the finished
 * picture's EMS pages into one buffer.
 */
#include "document/document.h"
#include "driver/driver.h"
#include "ems/ems.h"
#include "runtime/dos.h"

void StartUpForRendering(const char* name, uint8_t attr, int16_t index, uint8_t count) {
  EmsPages = EmsFreePageCount();
  EmsAllocate(EmsPages);
  // PutCell drops cells from this row on: 4 pages keep rows 0 to 399.
  LineCapacity = int32_t(EmsPages) * kPageRows;
  ReadBuffer = FarAlloc(kReadBufferSize);
  DefaultAttr = attr;
  int16_t length = 0;
  for (; name[length] != 0 && length < kMaxFileName; ++length) FileName[length] = name[length];
  FileName[length] = 0;
  FileIndex = index;
  FileCount = count;
}

void CopyRenderedRows(uint8_t* rows) {
  for (int32_t y = 0; y < MaxLine; ++y) {
    // One mapping serves 100 rows; row 250 is in page 2 at offset 50 * 160 = 8000.
    if (y % kPageRows == 0) EmsMapPage(uint16_t(y / kPageRows), 0);
    uint16_t offset = uint16_t((y % kPageRows) * kRowBytes);
    for (uint16_t i = 0; i < kRowBytes; ++i)
      rows[y * kRowBytes + i] = PeekB(EmsPageFrame, uint16_t(offset + i));
  }
}
