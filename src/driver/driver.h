// The viewer driver: start-up, file list, file loop and shut-down.
#pragma once

#include <stdint.h>

#include "boundary.h"
#include "shared/driver_state.h"

extern char FileNames[256][kMaxTableName + 1];
extern uint16_t EmsPages;
extern int16_t SavedWhereX;
extern int16_t SavedWhereY;
extern uint16_t SavedTextMode;

// Drive and directory part of the search pattern (up to its last "\", "/" or
// ":"), put before each found name when it is opened.
extern char FileDirectory[kMaxFileName + 1];

// What the exit procedure still has to give back; each is cleared once given.
extern uint8_t EmsHeld;              // the EMS pages are allocated
extern uint8_t DisplayTaken;         // video mode 3 set over the user's screen
extern uint8_t KeyHandlerInstalled;  // the program's keyboard routine is on vector 9

enum : uint16_t {
  kHiddenCursor = 0xFFFF,
  kUnderlineCursor = 0x0607,  // scan lines 6 to 7
};

// Argument 2 as a whole number (decimal, or "$" and hexadecimal, with an
// optional sign); its low 8 bits. Any other text counts as 0.
uint8_t ConvertAttribute(const char* text);

void WriteTitleLine();
// The title line and message, then the end with exit code 1.
[[noreturn]] void StartUpFailure(const char* message);
void GiveBack();  // the exit procedure
// The user's screen back after its text mode has been set again.
void OpenUserScreen();

void StartUp();
// The state StartUp leaves for the file loop, made without its screen,
// messages and checks, for rendering a file as the viewer does but off the
// screen: every free EMS page allocated, LineCapacity, the read buffer, the
// default attribute, and the file's name (cut to kMaxFileName characters)
// with its place in the list. The host build's tools start so; SG.COM does not.
void StartUpForRendering(const char* name, uint8_t attr, int16_t index, uint8_t count);
// The rendered Document's rows 0 to MaxLine - 1, kRowBytes each, copied out of
// the EMS pages into rows, which has room for all of them; page 0 of the
// frame is left mapped to the last page read.
void CopyRenderedRows(uint8_t* rows);
void FindArtFiles();
void SetUpKeyboard();
void RunFileLoop();  // returns on Esc, or after the last file
[[noreturn]] void ShutDown();
void ViewerMain();  // the whole program, from start-up to exit
