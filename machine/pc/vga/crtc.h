// The CRT controller, ports 3D4h (index) and 3D5h (data).
#pragma once

#include <array>
#include <cstdint>

namespace sg {

// The registers the text display depends on are named; the others are kept
// as written.
struct CrtcRegisters {
  static constexpr int kCount = 0x19;
  enum : uint8_t {
    kPresetRowScan = 0x08,
    kMaximumScanLine = 0x09,
    kCursorStart = 0x0A,
    kCursorEnd = 0x0B,
    kStartAddressHigh = 0x0C,
    kStartAddressLow = 0x0D,
    kCursorLocationHigh = 0x0E,
    kCursorLocationLow = 0x0F,
  };

  std::array<uint8_t, kCount> value{};

  // 08h bits 0-4: scan line of the top row at which display starts.
  uint8_t preset_row_scan() const { return value[kPresetRowScan] & 0x1F; }
  // 09h bits 0-4: character height - 1.
  uint8_t maximum_scan_line() const { return value[kMaximumScanLine] & 0x1F; }
  // 0Ah bits 0-4: first scan line of the cursor; bit 5: cursor off.
  uint8_t cursor_start() const { return value[kCursorStart] & 0x1F; }
  bool cursor_disabled() const { return (value[kCursorStart] & 0x20) != 0; }
  // 0Bh bits 0-4: last scan line of the cursor.
  uint8_t cursor_end() const { return value[kCursorEnd] & 0x1F; }
  // 0Ch/0Dh: cell shown top left, counted from the start of text memory.
  uint16_t start_address() const {
    return uint16_t((value[kStartAddressHigh] << 8) | value[kStartAddressLow]);
  }
  // 0Eh/0Fh: cell the cursor is drawn in.
  uint16_t cursor_location() const {
    return uint16_t((value[kCursorLocationHigh] << 8) | value[kCursorLocationLow]);
  }
};

// The CRT controller as a BIOS leaves it in mode 3: 80 x 25 cells of 9 x 16
// dots, cursor on scan lines 13 and 14.
inline constexpr std::array<uint8_t, CrtcRegisters::kCount> kMode3Crtc = {
    0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x0F, 0x0D, 0x0E, 0x00,
    0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};

}  // namespace sg
