#include "bios/bios.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "layout.h"
#include "machine.h"

namespace sg {
namespace {

struct BiosFixture : ::testing::Test {
  Machine m{{.ems_pages = 0, .command_tail = "PIC.ANS 15"}};
  BiosFixture() { m.Bind(); }

  Regs Video(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    Regs r{};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    Intr(0x10, r);
    return r;
  }
  void Type(const std::string& s) {
    for (char c : s) Video(uint16_t(0x0E00 | uint8_t(c)));
  }
  uint16_t Cell(int row, int column) {
    return m.memory().Read16(0xB8000 + uint32_t(row * 80 + column) * 2);
  }
  std::string RowText(int row, int n) {
    std::string s;
    for (int x = 0; x < n; ++x) s.push_back(char(Cell(row, x) & 0xFF));
    return s;
  }
  uint8_t Data(uint16_t off) { return m.memory().Read8(0x400 + off); }
  uint16_t DataWord(uint16_t off) { return m.memory().Read16(0x400 + off); }
  uint16_t CrtcCursor() { return m.vga().crtc().cursor_location(); }
};

TEST_F(BiosFixture, BootShowsThePromptAndPutsTheCursorBelowIt) {
  EXPECT_EQ(RowText(0, 18), "C:\\>SG PIC.ANS 15 ");
  EXPECT_EQ(Cell(0, 0) >> 8, 0x07);
  EXPECT_EQ(DataWord(bda::kCursorPosition), 0x0100);
  EXPECT_EQ(CrtcCursor(), 80);
  EXPECT_EQ(m.bios().console_text(), "");  // the boot text is not console output
}

TEST_F(BiosFixture, ModeSetResetsAdapterAndClearsAllTextMemory) {
  for (uint32_t a = 0xB8000; a < 0xC0000; ++a) m.memory().Write8(a, 0x55);
  OutPortW(0x3D4, 0x0309);
  OutPortW(0x3D4, 0x400C);
  OutPortB(0x3C8, 20);
  for (int i = 0; i < 3; ++i) OutPortB(0x3C9, 0);
  Video(0x0200, 0, 0, 0x0510);
  Video(0x0003);
  bool all_blank = true;
  for (uint32_t a = 0xB8000; a < 0xC0000; a += 2) all_blank &= m.memory().Read16(a) == 0x0720;
  EXPECT_TRUE(all_blank);
  const Vga& vga = m.vga();
  EXPECT_EQ(vga.crtc().maximum_scan_line(), 0x0F);
  EXPECT_EQ(vga.crtc().start_address(), 0);
  EXPECT_EQ(vga.crtc().cursor_location(), 0);
  EXPECT_EQ(vga.dac().entries()[20 * 3 + 0], 42);
  EXPECT_EQ(vga.dac().entries()[20 * 3 + 1], 21);
  EXPECT_EQ(Data(bda::kVideoMode), 3);
  EXPECT_EQ(DataWord(bda::kColumns), 80);
  EXPECT_EQ(Data(bda::kRowsMinusOne), 24);
  EXPECT_EQ(DataWord(bda::kCharacterHeight), 16);
  EXPECT_EQ(DataWord(bda::kCursorShape), 0x0607);
  EXPECT_EQ(DataWord(bda::kCursorPosition), 0);
  Regs r = Video(0x0F00);
  EXPECT_EQ(r.al(), 3);
  EXPECT_EQ(r.ah(), 80);
  EXPECT_EQ(r.bh(), 0);
}

TEST_F(BiosFixture, CursorShapeAndPosition) {
  struct Shape {
    uint16_t cx;
    uint8_t crtc_start, crtc_end;  // crtc_start with bit 5 when off
  };
  const Shape shapes[] = {
      {0x0607, 0x0D, 0x0E}, {0x0007, 0x00, 0x0E}, {0x0D0E, 0x0D, 0x0E},
      {0x2000, 0x20, 0x0E}, {0xFFFF, 0x3F, 0x0E},
  };
  for (const auto& s : shapes) {
    SCOPED_TRACE(s.cx);
    Video(0x0100, 0, 0x0607);
    Video(0x0100, 0, s.cx);
    EXPECT_EQ(m.vga().crtc().value[0x0A], s.crtc_start);
    EXPECT_EQ(m.vga().crtc().value[0x0B], s.crtc_end);
    EXPECT_EQ(Video(0x0300).cx, s.cx);
  }
  Video(0x0200, 0, 0, 0x1703);  // row 23, column 3
  Regs r = Video(0x0300);
  EXPECT_EQ(r.dx, 0x1703);
  EXPECT_EQ(CrtcCursor(), 23 * 80 + 3);
}

TEST_F(BiosFixture, WriteCharacterAndAttributeLeavesTheCursor) {
  Video(0x0200, 0, 0, 0x0204);
  Video(0x09DB, 0x001E, 3);
  Video(0x0A41, 0, 1);  // character only: the attribute stays
  EXPECT_EQ(Cell(2, 4), 0x1E41);
  EXPECT_EQ(Cell(2, 5), 0x1EDB);
  EXPECT_EQ(Cell(2, 6), 0x1EDB);
  EXPECT_EQ(Cell(2, 7), 0x0720);
  EXPECT_EQ(DataWord(bda::kCursorPosition), 0x0204);
}

TEST_F(BiosFixture, TeletypeControlsAndWrap) {
  Video(0x0200, 0, 0, 0x0300);
  Type("AB\bC\x07\rD\nE");
  EXPECT_EQ(RowText(3, 3), "DC ");
  EXPECT_EQ(RowText(4, 3), " E ");
  EXPECT_EQ(DataWord(bda::kCursorPosition), 0x0402);
  Video(0x0200, 0, 0, 0x054F);  // last column: the next character wraps
  Type("xy");
  EXPECT_EQ(Cell(5, 79) & 0xFF, 'x');
  EXPECT_EQ(Cell(6, 0) & 0xFF, 'y');
  EXPECT_EQ(DataWord(bda::kCursorPosition), 0x0601);
  // A cursor far off the screen: nothing lands past text memory, and the
  // cursor comes back to the bottom row.
  Video(0x0200, 0, 0, 0xFFFE);
  Type("q");
  EXPECT_EQ(m.memory().Read8(0xB8000 + (255 * 80 + 254) * 2), 0);
  EXPECT_EQ(DataWord(bda::kCursorPosition), 0x1800);
}

TEST_F(BiosFixture, TeletypeScrollsAtTheBottomWithTheBottomRowsAttribute) {
  Video(0x0200, 0, 0, 0x1800);  // row 24
  Video(0x0920, 0x004F, 80);    // the bottom row in white on red
  Type("top?");
  m.memory().Write16(0xB8000 + 160, 0x0731);  // row 1 moves to row 0
  Type("\r\nz");
  EXPECT_EQ(Cell(0, 0), 0x0731);
  EXPECT_EQ(RowText(23, 4), "top?");
  EXPECT_EQ(Cell(24, 0), 0x4F7A);
  EXPECT_EQ(Cell(24, 1), 0x4F20);
  EXPECT_EQ(DataWord(bda::kCursorPosition), 0x1801);
}

// A data area that says the screen is larger than text memory (a program
// wrote over it): a scroll moves what text memory holds and writes nothing
// beyond it.
TEST_F(BiosFixture, AScrollKeepsToTextMemoryWhateverTheDataAreaSays) {
  struct Screen {
    uint16_t columns;
    uint8_t rows_minus_one;
  };
  for (Screen screen : {Screen{0xFFFF, 0xFF}, Screen{400, 0xFF}, Screen{0, 24}, Screen{80, 0xFF}}) {
    SCOPED_TRACE(testing::Message() << screen.columns << " x " << screen.rows_minus_one + 1);
    Video(0x0003);
    Memory& memory = m.memory();
    std::fill(memory.data() + 0xC0000, memory.data() + Memory::kSize, 0xEE);
    memory.Write16(0x400 + bda::kColumns, screen.columns);
    memory.Write8(0x400 + bda::kRowsMinusOne, screen.rows_minus_one);
    memory.Write16(0x400 + bda::kCursorPosition, uint16_t(screen.rows_minus_one << 8));
    Type("x\n");
    EXPECT_EQ(std::count(memory.data() + 0xC0000, memory.data() + Memory::kSize, 0xEE),
              Memory::kSize - 0xC0000);
  }
}

TEST_F(BiosFixture, EightByEightFontGivesFiftyRows) {
  Video(0x1112);
  EXPECT_EQ(m.vga().crtc().maximum_scan_line(), 7);
  EXPECT_EQ(Data(bda::kRowsMinusOne), 49);
  EXPECT_EQ(DataWord(bda::kCharacterHeight), 8);
  EXPECT_EQ(m.vga().font_height(), 8);
  Video(0x0200, 0, 0, 0x3100);  // row 49 is on screen now
  Type("\n");
  EXPECT_EQ(DataWord(bda::kCursorPosition), 0x3100);
  Video(0x0003);
  EXPECT_EQ(Data(bda::kRowsMinusOne), 24);
  EXPECT_EQ(m.vga().font_height(), 16);
}

TEST(BiosEcho, ConsoleCharactersReachTheHostAsUtf8) {
  std::ostringstream out;
  Machine m({.ems_pages = 0, .console_echo = &out});
  m.Run([] {
    for (uint8_t c :
         {uint8_t('o'), uint8_t('k'), uint8_t(0xFE), uint8_t(0xC4), uint8_t('\r'), uint8_t('\n')}) {
      Regs r{};
      r.ax = uint16_t(0x0E00 | c);
      Intr(0x10, r);
    }
    Regs r{};
    r.ax = 0x0982;  // e acute
    r.bx = 0x0007;
    r.cx = 2;
    Intr(0x10, r);
  });
  const std::string want = "ok\u25A0\u2500\n\u00E9\u00E9";
  EXPECT_EQ(out.str(), want);
  EXPECT_EQ(m.bios().console_text(), want);
}

TEST(BiosWait, WaitsTheMicrosecondsInCxDx) {
  Machine m({.ems_pages = 0});
  m.Bind();
  int64_t before = m.clock().Now();
  Regs r{};
  r.ax = 0x8600;
  r.cx = 0x0001;
  r.dx = 0x86A0;  // 100000 us
  r.flags = kCarryFlag;
  Intr(0x15, r);
  int64_t waited = m.clock().Now() - before;
  EXPECT_GE(waited, 100'000'000);
  EXPECT_LT(waited, 100'100'000);
  EXPECT_FALSE(r.carry());
  EXPECT_GT(m.frames_displayed(), 6);  // frames went by meanwhile
}

TEST(BiosKeyboard, MakeCodesBecomeBufferWords) {
  Machine m({.ems_pages = 0});
  m.Bind();
  auto& kb = m.keyboard();
  auto settle = [&] {
    for (int i = 0; i < 20; ++i) m.Out(0x80, 0);
  };
  auto tap = [&](Key k) {
    kb.Press(k, m.clock().Now());
    settle();
    kb.Release(k, m.clock().Now());
    settle();
  };
  tap({0x1E, false});                        // a
  tap({0x48, true});                         // Up of the cursor block
  tap({0x48, false});                        // keypad 8, Num Lock off
  tap({0x01, false});                        // Esc
  kb.Press({0x2A, false}, m.clock().Now());  // left shift held
  settle();
  tap({0x1E, false});
  tap({0x03, false});
  kb.Release({0x2A, false}, m.clock().Now());
  settle();
  tap({0x1C, true});  // keypad Enter
  const std::vector<uint16_t> want = {0x1E61, 0x48E0, 0x4800, 0x011B, 0x1E41, 0x0340, 0xE00D};
  std::vector<uint16_t> got;
  uint16_t head = m.memory().Read16(0x41A), tail = m.memory().Read16(0x41C);
  for (uint16_t p = head; p != tail; p = p + 2 >= 0x3E ? 0x1E : uint16_t(p + 2))
    got.push_back(m.memory().Read16(0x400 + p));
  EXPECT_EQ(got, want);
  EXPECT_FALSE(m.pic().InService(1));
  EXPECT_EQ(m.memory().Read8(0x417), 0);  // shift released
}

TEST(BiosKeyboard, FullBufferDropsFurtherKeys) {
  Machine m({.ems_pages = 0});
  m.Bind();
  for (int i = 0; i < 20; ++i) {
    m.keyboard().Press({0x10, false}, m.clock().Now());  // q
    m.keyboard().Release({0x10, false}, m.clock().Now());
    for (int j = 0; j < 10; ++j) m.Out(0x80, 0);
  }
  uint16_t head = m.memory().Read16(0x41A), tail = m.memory().Read16(0x41C);
  int stored = ((tail - head + 32) % 32) / 2;
  EXPECT_EQ(stored, 15);  // one slot stays free to tell full from empty
  EXPECT_EQ(m.pic().eoi_count(), 40u);
}

}  // namespace
}  // namespace sg
