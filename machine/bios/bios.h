// The BIOS: video services (INT 10h), the wait service (INT 15h AH = 86h),
// the BIOS data area at 0040h and the BIOS's own keyboard routine (the first
// vector 9), which fills the keyboard buffer at 0040:001Eh.
#pragma once

#include <cstdint>
#include <string>

#include "boundary.h"

namespace sg {

class Machine;

// Offsets in the BIOS data area, segment 0040h.
namespace bda {
constexpr uint16_t kShiftFlags = 0x17;
constexpr uint16_t kKeyboardHead = 0x1A;
constexpr uint16_t kKeyboardTail = 0x1C;
constexpr uint16_t kKeyboardBuffer = 0x1E;  // 16 words, up to 003Eh
constexpr uint16_t kKeyboardBufferEnd = 0x3E;
constexpr uint16_t kVideoMode = 0x49;
constexpr uint16_t kColumns = 0x4A;
constexpr uint16_t kPageSize = 0x4C;
constexpr uint16_t kPageOffset = 0x4E;
constexpr uint16_t kCursorPosition = 0x50;  // 8 words, column low, row high
constexpr uint16_t kCursorShape = 0x60;     // end line low, start line high
constexpr uint16_t kActivePage = 0x62;
constexpr uint16_t kCrtcPort = 0x63;
constexpr uint16_t kKeyboardBufferStart = 0x80;
constexpr uint16_t kKeyboardBufferStop = 0x82;
constexpr uint16_t kRowsMinusOne = 0x84;
constexpr uint16_t kCharacterHeight = 0x85;
}  // namespace bda

class Bios {
 public:
  explicit Bios(Machine& machine);

  // Power-on: the data area, mode 3 with the default palette, and a prompt
  // line that shows the command line, the cursor below it.
  void Boot(const std::string& command_line);

  void Int10(Regs& r);
  void Int15(Regs& r);
  void KeyboardRoutine();  // INT 9 as the BIOS handles it

  // Echo of console characters (AH = 09h, 0Ah, 0Eh) to the host, as UTF-8.
  void SetEcho(bool on) { echo_ = on; }
  // Every console character the services wrote, as UTF-8 (CR left out).
  const std::string& console_text() const { return console_text_; }

 private:
  uint8_t ReadData(uint16_t off) const;
  uint16_t ReadDataWord(uint16_t off) const;
  void WriteData(uint16_t off, uint8_t v);
  void WriteDataWord(uint16_t off, uint16_t v);

  void SetMode(uint8_t al);
  void LoadFont(int height);
  void SetCursorShape(uint16_t cx);
  void SetCursorPosition(uint8_t page, uint8_t row, uint8_t column);
  void Teletype(uint8_t c);
  void WriteCells(uint8_t c, uint8_t attribute, uint16_t count, bool with_attribute);
  void ScrollUp();
  void Echo(uint8_t c);
  int rows() const;
  int columns() const;

  Machine& machine_;
  bool echo_ = false;
  bool e0_prefix_ = false;
  std::string console_text_;
};

}  // namespace sg
