#include "ansi/ansi.h"
#include "ansi/status_bar.h"
#include "display/scroller.h"
#include "display/transitions.h"
#include "display/vga.h"
#include "document/document.h"
#include "driver/driver.h"
#include "ems/ems.h"
#include "input/key_state.h"
#include "input/scroll_control.h"
#include "runtime/console.h"
#include "runtime/dos.h"

enum : int32_t { kScreenRows = 25, kScanLinesPerRow = 16 };

void SetUpKeyboard() {
  // Keys pressed while viewing reach neither the BIOS buffer nor the system.
  ChainOldHandler = 0;
  InstallKeyHandler();
  KeyHandlerInstalled = 1;
}

// The found name, opened in the directory of the pattern.
static void SetFileName() {
  int16_t length = 0;
  for (int16_t i = 0; FileDirectory[i] != 0 && length < kMaxFileName; ++i)
    FileName[length++] = FileDirectory[i];
  const char* name = FileNames[FileIndex];
  for (int16_t i = 0; name[i] != 0 && length < kMaxFileName; ++i) FileName[length++] = name[i];
  FileName[length] = 0;
}

// Renders the current file and opens the screen on the top of its picture.
static void ShowFile() {
  SetFileName();
  CloseTransition();
  ClearDisplay();
  RenderFile();
  AppendStatusBar();
  ScrollPos = 0;
  ScrollTo(0);
  int32_t rows = MaxLine < kScreenRows ? kScreenRows : MaxLine;
  MaxScroll = (rows - kScreenRows) * kScanLinesPerRow;
  // Half 0 gets rows 0 to 99, whichever half ScrollTo(0) left on screen.
  CurrentBlock = 0;
  EmsMapPage(0, 0);
  ActiveHalf = 0;
  FarCopy(EmsPageFrame, 0, kTextSegment, 0, uint16_t(kPageBytes));
  OpenTransition();
}

// The keys that ended a file, as the viewing loop saw them.
struct EndingKeys {
  bool esc, left;
};

static EndingKeys ViewFile(uint8_t last) {
  for (;;) {
    PollScrollKeys();
    bool esc = KeyDown[kKeyEsc] != 0;
    bool enter = KeyDown[kKeyEnter] != 0;
    bool left = KeyDown[kKeyLeft] != 0 && FileIndex != 1;
    bool right = KeyDown[kKeyRight] != 0 && FileIndex != last;
    if (esc || enter || left || right) return {esc, left};
    ReleaseTimeSlice();
  }
}

static void WaitForRelease(uint8_t code) {
  while (KeyDown[code] != 0) ReleaseTimeSlice();
}

void RunFileLoop() {
  uint8_t last = FileCount;
  FileIndex = 1;
  for (;;) {
    ShowFile();
    EndingKeys keys = ViewFile(last);
    if (keys.esc) return;
    int16_t next = keys.left ? int16_t(FileIndex - 1) : int16_t(FileIndex + 1);
    WaitForRelease(kKeyLeft);
    WaitForRelease(kKeyRight);
    WaitForRelease(kKeyEnter);
    if (next > last) return;
    FileIndex = next;
  }
}

void ShutDown() {
  CloseTransition();
  ClearDisplay();
  ScrollTo(0);
  SetTextMode(SavedTextMode);
  OpenUserScreen();
  DisplayTaken = 0;
  RemoveKeyHandler();
  KeyHandlerInstalled = 0;
  EmsRelease();
  EmsHeld = 0;
  GotoXY(SavedWhereX, SavedWhereY);
  WriteLine("Scrollglass V1.30 by the Scrollglass crew");
  SetCursorShape(kUnderlineCursor);
  SetPaletteLevel(15);
  // The user has everything else back by now.
  if (EmsStatus != 0) EmsFailure("releasing the pages");
  Halt(0);
}
