// The ANSI interpreter: one art file into the Document.
#pragma once

#include <stdint.h>

#include "runtime/dos.h"

extern DosFile DocFile;        // the art file; left open for AppendStatusBar
extern uint16_t BytesRead;     // bytes delivered by the last read
extern uint16_t ReadPos;       // index in ReadBuffer of the byte being interpreted
extern int32_t SavedCursorX;   // cursor saved by ESC[s
extern int32_t SavedCursorY;

void RenderFile();
