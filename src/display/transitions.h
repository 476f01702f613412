// The user's palette and screen, the brightness, and the transitions that
// open and close every picture.
#pragma once

#include <stdint.h>

extern uint16_t SavedPalette[256][3];  // DAC entries as read at start
extern uint8_t SavedScreen[8000];      // first 8000 bytes of text memory at start
extern uint8_t Brightness;             // palette level in force, 0..15

void SavePalette();
void SetPaletteLevel(uint16_t level);
void WaitVerticalRetrace();
void ClearDisplay();
void SaveScreen();
void RestoreScreen();
void OpenTransition();
void CloseTransition();
