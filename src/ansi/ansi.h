// The ANSI interpreter: one art file into the Document.
#pragma once

#include <stdint.h>

#include "runtime/dos.h"

enum : uint8_t { kMaxParams = 6, kMaxParamText = 255 };

extern DosFile DocFile;                // the art file; left open for AppendStatusBar
extern uint16_t BytesRead;             // bytes delivered by the last read
extern uint16_t ReadPos;               // index in ReadBuffer of the byte being interpreted
extern FarBytes ReadBytes;             // ReadBuffer, as the interpreter reads it
extern char ParamText[kMaxParamText];  // digits of the parameter being read
extern uint8_t ParamTextLength;
extern int16_t Params[kMaxParams];  // parameters of the current sequence
// Parameters stored so far (the runtime's ParamCount is the argument count).
extern uint8_t SequenceParamCount;
extern int32_t SavedCursorX;  // cursor saved by ESC[s
extern int32_t SavedCursorY;

void RenderFile();
