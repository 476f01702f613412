#include "driver/driver.h"

#include "display/transitions.h"
#include "display/vga.h"
#include "ems/ems.h"
#include "input/key_state.h"
#include "runtime/console.h"
#include "runtime/dos.h"

SG_STATE char FileName[kMaxFileName + 1];
SG_STATE char FileNames[256][kMaxTableName + 1];
SG_STATE uint8_t FileCount;
SG_STATE int16_t FileIndex;
SG_STATE uint8_t DefaultAttr;
SG_STATE uint16_t EmsPages;
SG_STATE int32_t LineCapacity;
SG_STATE FarPtr ReadBuffer;
SG_STATE int16_t SavedWhereX;
SG_STATE int16_t SavedWhereY;
SG_STATE uint16_t SavedTextMode;
SG_STATE int32_t MaxScroll;

SG_STATE char FileDirectory[kMaxFileName + 1];

SG_STATE uint8_t EmsHeld;
SG_STATE uint8_t DisplayTaken;
SG_STATE uint8_t KeyHandlerInstalled;

void WriteTitleLine() {
  WriteLine("Scrollglass V1.30 \xFE by the Scrollglass crew \xFE");
}

void StartUpFailure(const char* message) {
  WriteTitleLine();
  WriteLine(message);
  Halt(1);
}

void OpenUserScreen() {
  RestoreScreen();
  OpenTransition();
  // The open ends with cells 16 scan lines high; the 8 x 8 font needs 8.
  if (SavedTextMode & kFont8x8)
    WriteCrtc(kMaximumScanLine, uint8_t((ReadCrtc(kMaximumScanLine) & 0xE0) | 0x07));
}

// Runs before every end of the program. The normal ways out give back
// everything in their own order first; this catches the others (a fatal file
// error above all), so that no way out leaves the user's display changed, the
// keyboard routine installed or the EMS pages taken.
void GiveBack() {
  if (DisplayTaken) {
    DisplayTaken = 0;
    // The mode set gives back the user's cell height and font; the saved
    // palette then goes over the mode's default one.
    SetTextMode(SavedTextMode);
    RestoreScreen();
    SetPaletteLevel(15);
    GotoXY(SavedWhereX, SavedWhereY);
    SetCursorShape(kUnderlineCursor);
  }
  if (KeyHandlerInstalled) {
    KeyHandlerInstalled = 0;
    RemoveKeyHandler();
  }
  if (EmsHeld) {
    EmsHeld = 0;
    EmsRelease();
  }
}
