#include "display/transitions.h"
#include "display/vga.h"
#include "driver/driver.h"
#include "ems/ems.h"
#include "runtime/console.h"
#include "runtime/dos.h"

enum : uint8_t { kArchive = 0x20 };

// The pattern's drive and directory, up to and including its last "\", "/"
// or ":"; the search gives bare names, which are opened in that directory.
static void SplitDirectory() {
  int16_t end = 0;
  for (int16_t i = 0; FileName[i] != 0; ++i)
    if (FileName[i] == '\\' || FileName[i] == '/' || FileName[i] == ':') end = int16_t(i + 1);
  for (int16_t i = 0; i < end; ++i) FileDirectory[i] = FileName[i];
  FileDirectory[end] = 0;
}

static void CopyName(char* to, const char* from, int16_t max) {
  int16_t i = 0;
  for (; from[i] != 0 && i < max; ++i) to[i] = from[i];
  to[i] = 0;
}

// Nothing matches: the user's display back, then the message.
[[noreturn]] static void FileNotFound() {
  DisplayTaken = 0;
  SetTextMode(SavedTextMode);
  OpenUserScreen();
  GotoXY(SavedWhereX, SavedWhereY);
  SetCursorShape(kUnderlineCursor);
  WriteTitleLine();
  WriteLine("Error: file not found");
  EmsHeld = 0;
  EmsRelease();
  Halt(1);
}

void FindArtFiles() {
  SplitDirectory();
  FileCount = 0;
  char name[13];
  bool found = FindFirst(FileName, kArchive, name);
  // The table holds 255 names; the search stops at the 255th.
  while (found) {
    ++FileCount;
    CopyName(FileNames[FileCount], name, kMaxTableName);
    if (FileCount == kMaxFiles) break;
    found = FindNext(name);
  }
  if (FileCount == 0) FileNotFound();
}
