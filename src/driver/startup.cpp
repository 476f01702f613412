#include "display/transitions.h"
#include "display/vga.h"
#include "document/document.h"
#include "driver/driver.h"
#include "ems/ems.h"
#include "runtime/console.h"
#include "runtime/dos.h"

// Argument 1, with ".ans" added when it holds no "." at all (a "." in the
// directory part counts too). Kept within kMaxFileName characters.
static void BuildFileName() {
  ParamStr(1, FileName, kMaxFileName + 1);
  int16_t length = 0;
  bool has_point = false;
  for (; FileName[length] != 0; ++length)
    if (FileName[length] == '.') has_point = true;
  if (has_point) return;
  static const char kExtension[] = ".ans";
  for (int16_t i = 0; kExtension[i] != 0 && length < kMaxFileName; ++i, ++length)
    FileName[length] = kExtension[i];
  FileName[length] = 0;
}

void StartUp() {
  if (ParamCount() < 1) StartUpFailure("Usage: SG <filename.[ANS]>");
  if (!EmsPresent()) StartUpFailure("EMS not found.");

  SavePalette();
  DefaultAttr = 7;
  char argument[kMaxFileName + 1];
  ParamStr(2, argument, kMaxFileName + 1);
  if (argument[0] != 0) DefaultAttr = ConvertAttribute(argument);
  Brightness = 15;
  SaveScreen();

  EmsPages = EmsFreePageCount();
  if (EmsStatus != 0) StartUpFailure("Error: EMS page count failed.");
  // An allocation of nothing would leave the document without a page.
  if (EmsPages == 0) StartUpFailure("Error: no free EMS memory.");
  LineCapacity = int32_t(EmsPages) * kPageRows;
  WriteString("You have up to ");
  WriteNumber(LineCapacity);
  WriteString(" lines.");
  WriteLineEnd();
  EmsAllocate(EmsPages);
  if (EmsStatus != 0) StartUpFailure("Error: EMS allocation failed.");
  EmsHeld = 1;
  SetExitProcedure(GiveBack);
  // Without a page frame the pages would be written over the vector table.
  if (EmsPageFrame == 0) StartUpFailure("Error: EMS page frame not found.");
  Delay(500);

  SavedWhereX = WhereX();
  SavedWhereY = WhereY();
  SavedTextMode = CurrentTextMode();
  ReadBuffer = FarAlloc(kReadBufferSize);
  if (ReadBuffer.seg == 0) StartUpFailure("Error: not enough memory.");
  DisplayTaken = 1;
  SetVideoMode(3);
  SetCursorShape(kHiddenCursor);

  BuildFileName();
  FindArtFiles();
}

void ViewerMain() {
  StartUp();
  SetUpKeyboard();
  RunFileLoop();
  ShutDown();
}
