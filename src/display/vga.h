// The VGA adapter as the program uses it: ports, registers and text memory.
#pragma once

#include <stdint.h>

enum : uint16_t {
  kTextSegment = 0xB800,
  kDacReadIndex = 0x3C7,
  kDacWriteIndex = 0x3C8,
  kDacData = 0x3C9,
  kCrtcIndex = 0x3D4,
  kCrtcData = 0x3D5,
  kInputStatus1 = 0x3DA,
};

enum : uint8_t {
  kPresetRowScan = 0x08,
  kMaximumScanLine = 0x09,
  kStartAddressHigh = 0x0C,
  kStartAddressLow = 0x0D,
  kVerticalRetrace = 0x08,  // Input Status 1, bit 3
};

uint8_t ReadCrtc(uint8_t index);
void WriteCrtc(uint8_t index, uint8_t value);

void SetVideoMode(uint8_t mode);          // BIOS service 00h
void SetCursorShape(uint16_t start_end);  // BIOS service 01h
