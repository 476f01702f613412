// The table of held keys, kept by the program's own keyboard interrupt routine.
#pragma once

#include <stdint.h>

#include "boundary.h"

enum : uint8_t {
  kKeyEsc = 0x01,
  kKeyEnter = 0x1C,
  kKeyUp = 0x48,
  kKeyPageUp = 0x49,
  kKeyPadMinus = 0x4A,
  kKeyLeft = 0x4B,
  kKeyRight = 0x4D,
  kKeyPadPlus = 0x4E,
  kKeyDown = 0x50,
  kKeyPageDown = 0x51,
};

extern volatile uint8_t KeyDown[128];  // 1 while the key with that make code is held
extern uint8_t ChainOldHandler;        // 1: the previous handler runs too
extern FarPtr OldKeyboardVector;       // vector 9 before InstallKeyHandler

void InstallKeyHandler();
void RemoveKeyHandler();
void KeyInterruptHandler();
