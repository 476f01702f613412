// The user's palette and screen, the brightness, and the transitions that
// open and close every picture.
#include "display/transitions.h"

#include "boundary.h"
#include "display/vga.h"

SG_STATE uint16_t SavedPalette[256][3];
SG_STATE uint8_t SavedScreen[8000];
SG_STATE uint8_t Brightness;

enum : uint16_t {
  kHalves = 32000,  // both halves of text memory
  kSavedScreenSize = 8000,
};

void SavePalette() {
  for (uint16_t i = 0; i < 256; ++i) {
    OutPortB(kDacReadIndex, uint8_t(i));
    SavedPalette[i][0] = InPortB(kDacData);
    SavedPalette[i][1] = InPortB(kDacData);
    SavedPalette[i][2] = InPortB(kDacData);
  }
}

void SetPaletteLevel(uint16_t level) {
  for (uint16_t i = 0; i < 256; ++i) {
    OutPortB(kDacWriteIndex, uint8_t(i));
    for (uint16_t c = 0; c < 3; ++c)
      OutPortB(kDacData, uint8_t(uint32_t(SavedPalette[i][c]) * level / 15));
  }
}

// A retrace already in progress runs out first, so that every call waits
// for the start of a new one.
void WaitVerticalRetrace() {
  while (InPortB(kInputStatus1) & kVerticalRetrace) {
  }
  while (!(InPortB(kInputStatus1) & kVerticalRetrace)) {
  }
}

void ClearDisplay() {
  FarFill(kTextSegment, 0, 0, kHalves);
}

void SaveScreen() {
  for (uint16_t i = 0; i < kSavedScreenSize; ++i) SavedScreen[i] = PeekB(kTextSegment, i);
}

void RestoreScreen() {
  for (uint16_t i = 0; i < kSavedScreenSize; ++i) PokeB(kTextSegment, i, SavedScreen[i]);
}

void OpenTransition() {
  for (uint16_t step = 1; step <= 15; ++step) {
    WriteCrtc(kMaximumScanLine, uint8_t(step));
    if (step <= Brightness) SetPaletteLevel(step);
    WaitVerticalRetrace();
  }
  WriteCrtc(kMaximumScanLine, 0x0F);
  SetPaletteLevel(Brightness);
}

void CloseTransition() {
  WriteCrtc(kPresetRowScan, uint8_t(ReadCrtc(kPresetRowScan) & 0xE0));
  for (uint16_t step = 15; step >= 1; --step) {
    if (step <= Brightness) SetPaletteLevel(step);
    WriteCrtc(kMaximumScanLine, uint8_t(step));
    WaitVerticalRetrace();
  }
}
