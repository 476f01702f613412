#include "bios/bios.h"

#include <algorithm>
#include <ostream>

#include "layout.h"
#include "machine.h"
#include "pc/cp437.h"

namespace sg {
namespace {

constexpr uint32_t kDataArea = uint32_t(layout::kBiosDataSegment) << 4;
constexpr uint32_t kText = Vga::kTextBase;
constexpr uint16_t kBlank = 0x0720;
constexpr uint16_t kDefaultCursorShape = 0x0607;

// ASCII of the set-1 make codes 00h-39h, without and with shift; 0 for keys
// that give none (shifts, function keys).
constexpr char kPlain[0x3A + 1] =
    "\0\x1b"
    "1234567890-=\x08\t"
    "qwertyuiop[]\r\0"
    "asdfghjkl;'`\0\\"
    "zxcvbnm,./\0*\0 ";
constexpr char kShifted[0x3A + 1] =
    "\0\x1b"
    "!@#$%^&*()_+\x08\0"
    "QWERTYUIOP{}\r\0"
    "ASDFGHJKL:\"~\0|"
    "ZXCVBNM<>?\0*\0 ";

enum : uint8_t {
  kRightShift = 0x01,
  kLeftShift = 0x02,
  kCtrl = 0x04,
  kAlt = 0x08,
};

uint8_t ShiftBit(uint8_t make) {
  switch (make) {
    case 0x36:
      return kRightShift;
    case 0x2A:
      return kLeftShift;
    case 0x1D:
      return kCtrl;
    case 0x38:
      return kAlt;
    default:
      return 0;
  }
}

// The (scan, ASCII) word of a make code, or 0 when the key gives none.
uint16_t Translate(uint8_t make, bool extended, uint8_t shifts) {
  if (extended) {
    if (make == 0x1C) return 0xE00D;                                        // keypad Enter
    if (make == 0x35) return 0xE02F;                                        // keypad /
    if (make >= 0x47 && make <= 0x53) return uint16_t((make << 8) | 0xE0);  // cursor block
    return 0;
  }
  if (make >= 0x47 && make <= 0x53) {  // the keypad, Num Lock off
    if (make == 0x4A) return 0x4A2D;
    if (make == 0x4E) return 0x4E2B;
    return uint16_t(make << 8);
  }
  if (make == 0x45 || make == 0x46 || make > 0x58) return 0;  // locks, unknown keys
  if (make > 0x3A) return uint16_t(make << 8);                // function keys
  char c = (shifts & (kLeftShift | kRightShift)) ? kShifted[make] : kPlain[make];
  if ((shifts & kCtrl) && c >= 'a' && c <= 'z') c = char(c - 'a' + 1);
  if ((shifts & kCtrl) && c >= 'A' && c <= 'Z') c = char(c - 'A' + 1);
  if (shifts & kAlt) c = 0;
  if (c == 0 && make == 0x3A) return 0;  // Caps Lock
  return uint16_t((make << 8) | uint8_t(c));
}

}  // namespace

Bios::Bios(Machine& machine) : machine_(machine) {}

uint8_t Bios::ReadData(uint16_t off) const {
  return machine_.memory().Read8(kDataArea + off);
}
uint16_t Bios::ReadDataWord(uint16_t off) const {
  return machine_.memory().Read16(kDataArea + off);
}
void Bios::WriteData(uint16_t off, uint8_t v) {
  machine_.memory().Write8(kDataArea + off, v);
}
void Bios::WriteDataWord(uint16_t off, uint16_t v) {
  machine_.memory().Write16(kDataArea + off, v);
}

int Bios::rows() const {
  return ReadData(bda::kRowsMinusOne) + 1;
}
int Bios::columns() const {
  return ReadDataWord(bda::kColumns);
}

void Bios::Boot(const std::string& command_line) {
  WriteDataWord(bda::kKeyboardHead, bda::kKeyboardBuffer);
  WriteDataWord(bda::kKeyboardTail, bda::kKeyboardBuffer);
  WriteDataWord(bda::kKeyboardBufferStart, bda::kKeyboardBuffer);
  WriteDataWord(bda::kKeyboardBufferStop, bda::kKeyboardBufferEnd);
  WriteData(bda::kShiftFlags, 0);
  SetMode(0x03);
  // What the user typed to start the program, as the DOS prompt shows it.
  std::string prompt = "C:\\>SG ";
  prompt.append(command_line);
  uint32_t end = kText + uint32_t(prompt.size()) * 2;
  if (end > kText + 2 * 80 * 24) end = kText + 2 * 80 * 24;  // the prompt keeps to the screen
  for (uint32_t a = kText, i = 0; a < end; a += 2, ++i)
    machine_.memory().Write16(a, uint16_t(0x0700 | uint8_t(prompt[i])));
  int used_rows = int((end - kText) / 160) + 1;
  SetCursorPosition(0, uint8_t(used_rows), 0);
}

void Bios::Int10(Regs& r) {
  switch (r.ah()) {
    case 0x00:
      SetMode(r.al());
      break;
    case 0x01:
      SetCursorShape(r.cx);
      break;
    case 0x02:
      SetCursorPosition(r.bh(), r.dh(), r.dl());
      break;
    case 0x03:
      r.dx = ReadDataWord(uint16_t(bda::kCursorPosition + 2 * (r.bh() & 7)));
      r.cx = ReadDataWord(bda::kCursorShape);
      break;
    case 0x08: {  // character and attribute at the cursor
      uint16_t pos = ReadDataWord(bda::kCursorPosition);
      uint32_t off = uint32_t((pos >> 8) * columns() + (pos & 0xFF)) * 2;
      r.ax = off < Vga::kTextSize ? machine_.memory().Read16(kText + off) : 0x0720;
      break;
    }
    case 0x09:
      WriteCells(r.al(), r.bl(), r.cx, true);
      break;
    case 0x0A:
      WriteCells(r.al(), 0, r.cx, false);
      break;
    case 0x0E:
      Teletype(r.al());
      break;
    case 0x0F:
      r.set_al(ReadData(bda::kVideoMode));
      r.set_ah(uint8_t(columns()));
      r.set_bh(ReadData(bda::kActivePage));
      break;
    case 0x11:
      if (r.al() == 0x12 || r.al() == 0x02) LoadFont(8);
      if (r.al() == 0x14 || r.al() == 0x04) LoadFont(16);
      break;
    case 0x1A:  // display combination: VGA with a colour display
      if (r.al() == 0x00) {
        r.set_al(0x1A);
        r.bx = 0x0008;
      }
      break;
    default:
      break;
  }
}

void Bios::SetMode(uint8_t al) {
  uint8_t mode = al & 0x7F;
  if (mode != 0x02 && mode != 0x03) return;  // the adapter here has colour text only
  Vga& vga = machine_.vga();
  vga.ResetForMode3();
  if (!(al & 0x80)) {
    for (uint32_t a = kText; a < kText + Vga::kTextSize; a += 2)
      machine_.memory().Write16(a, kBlank);
  }
  WriteData(bda::kVideoMode, mode);
  WriteDataWord(bda::kColumns, 80);
  WriteDataWord(bda::kPageSize, 0x1000);
  WriteDataWord(bda::kPageOffset, 0);
  for (int page = 0; page < 8; ++page) WriteDataWord(uint16_t(bda::kCursorPosition + 2 * page), 0);
  WriteData(bda::kActivePage, 0);
  WriteDataWord(bda::kCrtcPort, 0x3D4);
  WriteData(bda::kRowsMinusOne, 24);
  WriteDataWord(bda::kCharacterHeight, 16);
  WriteDataWord(bda::kCursorShape, kDefaultCursorShape);
  vga.SetFontHeight(16);
  SetCursorPosition(0, 0, 0);
}

void Bios::LoadFont(int height) {
  Vga& vga = machine_.vga();
  vga.SetFontHeight(height);
  auto& crtc = vga.crtc().value;
  crtc[CrtcRegisters::kMaximumScanLine] =
      uint8_t((crtc[CrtcRegisters::kMaximumScanLine] & 0xE0) | (height - 1));
  int row_count = 400 / height;
  WriteData(bda::kRowsMinusOne, uint8_t(row_count - 1));
  WriteDataWord(bda::kCharacterHeight, uint16_t(height));
  WriteDataWord(bda::kPageSize, uint16_t(((row_count * 160) + 0xFF) & ~0xFF));
  SetCursorShape(ReadDataWord(bda::kCursorShape));
  uint16_t pos = ReadDataWord(bda::kCursorPosition);
  if ((pos >> 8) >= row_count) SetCursorPosition(0, uint8_t(row_count - 1), uint8_t(pos));
}

// The shape is kept as given; the CRTC gets it scaled to the character
// height, lines 4-7 of an 8-line cell moving to the bottom of a taller one.
void Bios::SetCursorShape(uint16_t cx) {
  WriteDataWord(bda::kCursorShape, cx);
  auto& crtc = machine_.vga().crtc().value;
  uint8_t start = uint8_t(cx >> 8), end = uint8_t(cx);
  if (start & 0x20) {
    crtc[CrtcRegisters::kCursorStart] = uint8_t(0x20 | (start & 0x1F));
    return;
  }
  int height = ReadDataWord(bda::kCharacterHeight);
  auto scale = [&](uint8_t line) {
    line &= 0x1F;
    if (height > 8 && line < 8 && line >= 4) line = uint8_t(line + height - 9);
    return line;
  };
  if (height > 8 && start < 8 && end < 8) {
    start = scale(start);
    end = scale(end);
  }
  crtc[CrtcRegisters::kCursorStart] = start & 0x1F;
  crtc[CrtcRegisters::kCursorEnd] = end & 0x1F;
}

void Bios::SetCursorPosition(uint8_t page, uint8_t row, uint8_t column) {
  page &= 7;
  WriteDataWord(uint16_t(bda::kCursorPosition + 2 * page), uint16_t((row << 8) | column));
  if (page != ReadData(bda::kActivePage)) return;
  auto& crtc = machine_.vga().crtc().value;
  uint16_t cell = uint16_t(row * columns() + column);
  crtc[CrtcRegisters::kCursorLocationHigh] = uint8_t(cell >> 8);
  crtc[CrtcRegisters::kCursorLocationLow] = uint8_t(cell);
}

void Bios::WriteCells(uint8_t c, uint8_t attribute, uint16_t count, bool with_attribute) {
  uint16_t pos = ReadDataWord(bda::kCursorPosition);
  uint32_t a = kText + uint32_t((pos >> 8) * columns() + (pos & 0xFF)) * 2;
  for (uint16_t i = 0; i < count && a < kText + Vga::kTextSize; ++i, a += 2) {
    machine_.memory().Write8(a, c);
    if (with_attribute) machine_.memory().Write8(a + 1, attribute);
    Echo(c);
  }
}

void Bios::Teletype(uint8_t c) {
  uint16_t pos = ReadDataWord(bda::kCursorPosition);
  int row = pos >> 8, column = pos & 0xFF;
  switch (c) {
    case 0x07:  // bell: nothing to see
      return;
    case 0x08:
      if (column > 0) --column;
      break;
    case 0x0D:
      column = 0;
      break;
    case 0x0A:
      ++row;
      break;
    default: {
      // A cursor put beyond the screen writes nothing outside text memory.
      uint32_t off = uint32_t(row * columns() + column) * 2;
      if (off < Vga::kTextSize) machine_.memory().Write8(kText + off, c);
      if (++column >= columns()) {
        column = 0;
        ++row;
      }
      break;
    }
  }
  Echo(c);
  if (row >= rows()) {
    row = rows() - 1;
    ScrollUp();
  }
  SetCursorPosition(0, uint8_t(row), uint8_t(column));
}

// The screen moves up one row; the new bottom row is blank in the attribute
// of the cell the cursor was in.
void Bios::ScrollUp() {
  Memory& memory = machine_.memory();
  int cols = columns(), n = rows();
  // A screen the data area makes larger than text memory scrolls what of it
  // text memory holds.
  if (cols <= 0) return;
  n = std::min(n, int(Vga::kTextSize / (uint32_t(cols) * 2)));
  if (n <= 0) return;
  uint16_t pos = ReadDataWord(bda::kCursorPosition);
  int column = (pos & 0xFF) < cols ? (pos & 0xFF) : cols - 1;
  uint8_t attribute = memory.Read8(kText + uint32_t((n - 1) * cols + column) * 2 + 1);
  uint32_t row_bytes = uint32_t(cols) * 2;
  for (int row = 1; row < n; ++row) {
    auto src = memory.Span(kText + row * row_bytes, row_bytes);
    memory.WriteBytes(kText + (row - 1) * row_bytes, src);
  }
  for (uint32_t a = kText + (n - 1) * row_bytes; a < kText + n * row_bytes; a += 2)
    memory.Write16(a, uint16_t((attribute << 8) | 0x20));
}

void Bios::Echo(uint8_t c) {
  if (c == 0x0D || c == 0x07) return;
  size_t from = console_text_.size();
  if (c == 0x0A || c == 0x08)
    console_text_.push_back(char(c));
  else
    AppendUtf8(console_text_, Cp437ToUnicode(c));
  if (echo_ && machine_.options().console_echo)
    machine_.options().console_echo->write(console_text_.data() + from,
                                           std::streamsize(console_text_.size() - from));
}

void Bios::Int15(Regs& r) {
  if (r.ah() != 0x86) {
    r.flags |= kCarryFlag;  // function not supported
    r.set_ah(0x86);
    return;
  }
  int64_t us = (int64_t(r.cx) << 16) | r.dx;
  machine_.Pass(us * 1000);
  r.flags &= uint16_t(~kCarryFlag);
}

void Bios::KeyboardRoutine() {
  uint8_t byte = machine_.keyboard().ReadData();
  if (byte == 0xE0) {
    e0_prefix_ = true;
  } else {
    bool extended = e0_prefix_;
    e0_prefix_ = false;
    uint8_t make = byte & 0x7F;
    uint8_t shifts = ReadData(bda::kShiftFlags);
    bool fake_shift = extended && (make == 0x2A || make == 0x36);
    uint8_t bit = fake_shift ? 0 : ShiftBit(make);
    if (byte & 0x80) {
      if (bit) WriteData(bda::kShiftFlags, uint8_t(shifts & ~bit));
    } else if (bit) {
      WriteData(bda::kShiftFlags, uint8_t(shifts | bit));
    } else if (uint16_t word = Translate(make, extended, shifts)) {
      uint16_t tail = ReadDataWord(bda::kKeyboardTail);
      uint16_t next = uint16_t(tail + 2);
      if (next >= bda::kKeyboardBufferEnd) next = bda::kKeyboardBuffer;
      if (next != ReadDataWord(bda::kKeyboardHead)) {  // a full buffer drops the key
        WriteDataWord(tail, word);
        WriteDataWord(bda::kKeyboardTail, next);
      }
    }
  }
  machine_.pic().WriteCommand(Pic::kEndOfInterrupt);
}

}  // namespace sg
