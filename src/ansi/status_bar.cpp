#include "ansi/status_bar.h"

#include "ansi/ansi.h"
#include "document/document.h"
#include "runtime/console.h"
#include "runtime/dos.h"
#include "runtime/text.h"
#include "shared/driver_state.h"

enum : uint8_t { kStatusAttr = 0x1F, kSpace = ' ' };
enum : int32_t { kFirstStatusRow = 24, kNameWidth = 13 };
enum : int16_t { kMaxStatusText = 255 };

// The status text as it is built, at most kMaxStatusText characters.
SG_STATE static char StatusText[kMaxStatusText + 1];

static void AppendStatus(const char* s) {
  Append(StatusText, sizeof StatusText, s);
}

static void AppendStatusNumber(int32_t n, int16_t width) {
  AppendNumber(StatusText, sizeof StatusText, n, width);
}

// Size in bytes of the file just rendered, taken afresh; 0 when it could not
// be opened, also when it cannot be opened again (it changed under the viewer).
static uint32_t DocFileSize() {
  if (!DocFile.open) return 0;
  FileClose(DocFile);
  if (FileOpen(DocFile, FileName) != 0) return 0;
  uint32_t size = FileSize(DocFile);
  FileClose(DocFile);
  return size;
}

void AppendStatusBar() {
  int32_t kilobytes = int32_t(DocFileSize() / 1024);

  CursorX = 0;
  ++CursorY;
  if (CursorY < kFirstStatusRow) CursorY = kFirstStatusRow;
  // The row must lie within the pages; below them it would never be shown.
  if (CursorY >= LineCapacity && LineCapacity > 0) CursorY = LineCapacity - 1;
  int32_t row = CursorY;

  CurrentAttr = kStatusAttr;
  StatusText[0] = 0;
  AppendStatus("  ANSi:");
  AppendStatus(FileName);
  while (TextLength(StatusText) < 7 + kNameWidth) AppendStatus(" ");
  AppendStatus(" - Size:");
  AppendStatusNumber(kilobytes, 4);
  AppendStatus("kb - Lines:");
  AppendStatusNumber(MaxLine, 5);
  AppendStatus("           File");
  AppendStatusNumber(FileIndex, 3);
  AppendStatus("/");
  AppendStatusNumber(FileCount, 3);
  int16_t length = int16_t(TextLength(StatusText));

  for (int16_t i = 0; i < length; ++i) {
    CurrentChar = uint8_t(StatusText[i]);
    PutCell();
  }
  if (length < kColumns) {
    CurrentChar = kSpace;
    for (int16_t i = length; i < kColumns; ++i) PutCell();
  }
  // On the last row the pages hold, the wrap leaves MaxLine on the status
  // row; it is still the last row the view can reach.
  if (row < LineCapacity && MaxLine <= row) MaxLine = row + 1;

  // A picture that moved far down and came back up may have passed over
  // pages without writing them; every row up to MaxLine - 1 is shown.
  if (MaxLine > 0) BlankPagesUpTo((MaxLine - 1) / kPageRows);
}
