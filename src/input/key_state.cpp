#include "input/key_state.h"

#include "boundary.h"
#include "runtime/dos.h"

SG_STATE volatile uint8_t KeyDown[128];
SG_STATE uint8_t ChainOldHandler;
SG_STATE FarPtr OldKeyboardVector;

enum : uint16_t { kPicCommand = 0x20, kKeyboardData = 0x60 };
enum : uint8_t { kKeyboardVector = 0x09, kEndOfInterrupt = 0x20, kBreakBit = 0x80 };

static void ClearKeyDown() {
  for (int16_t i = 0; i < 128; ++i) KeyDown[i] = 0;
}

void InstallKeyHandler() {
  ClearKeyDown();
  OldKeyboardVector = GetIntVec(kKeyboardVector);
  SetIntVec(kKeyboardVector, RoutineAddress(KeyInterruptHandler));
}

void RemoveKeyHandler() {
  ClearKeyDown();
  SetIntVec(kKeyboardVector, OldKeyboardVector);
}

// Entered by IRQ1 with interrupts disabled; they stay disabled, so it never
// nests. Registers and the data segment are the boundary's to keep: in the
// DOS build its entry saves them and loads the program's DS.
void KeyInterruptHandler() {
  // End of interrupt first: the controller may then hold the next byte's
  // request, which is taken once this routine has returned.
  OutPortB(kPicCommand, kEndOfInterrupt);
  uint8_t code = InPortB(kKeyboardData);
  // Every byte is a make or a break code, prefixes included: E0h clears
  // entry 60h, and the cursor block then acts as the keypad.
  if (code < kBreakBit)
    KeyDown[code] = 1;
  else
    KeyDown[code - kBreakBit] = 0;
  if (ChainOldHandler == 1) CallAsInterrupt(OldKeyboardVector);
}
