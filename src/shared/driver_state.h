// The driver's variables that the other modules read: set by the driver
// (its start-up and file loop), read by the interpreter, the status row, the
// document store, the scroller and the scroll control. Declared here, below
// all of them, so that no module includes the driver that calls it.
#pragma once

#include <stdint.h>

#include "boundary.h"

enum : int16_t { kMaxFileName = 255, kMaxTableName = 100, kMaxFiles = 255 };
enum : uint16_t { kReadBufferSize = 32000 };

extern char FileName[kMaxFileName + 1];  // the file being rendered, as it is opened
extern uint8_t FileCount;                // matching files in the list
extern int16_t FileIndex;                // place of the file shown, from 1
extern uint8_t DefaultAttr;              // colour of blank cells and of text before any SGR
extern int32_t LineCapacity;             // rows the allocated EMS pages hold
extern FarPtr ReadBuffer;                // kReadBufferSize bytes of far memory
extern int32_t MaxScroll;                // the last scan-line position of the picture
