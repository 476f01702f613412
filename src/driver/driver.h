// The viewer driver: start-up, file list, file loop and shut-down.
#pragma once

#include <stdint.h>

#include "runtime/hardware.h"

enum : int16_t { kMaxFileName = 255, kMaxTableName = 100, kMaxFiles = 255 };

extern char FileName[kMaxFileName + 1];
extern char FileNames[256][kMaxTableName + 1];
extern uint8_t FileCount;
extern int16_t FileIndex;
extern uint8_t DefaultAttr;
extern uint16_t EmsPages;
extern int32_t LineCapacity;
extern FarPtr ReadBuffer;  // 32000 bytes of far memory
extern int16_t SavedWhereX;
extern int16_t SavedWhereY;
extern uint16_t SavedTextMode;
extern int32_t MaxScroll;

enum : uint16_t { kReadBufferSize = 32000 };

// Argument 2 as a whole number (decimal, or "$" and hexadecimal, with an
// optional sign); its low 8 bits. Any other text counts as 0.
uint8_t ConvertAttribute(const char* text);

void FindArtFiles();
void ViewerMain();  // the whole program, from start-up to exit
