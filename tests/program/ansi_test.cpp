#include <gtest/gtest.h>

#include "render_harness.h"

namespace sg::test {
namespace {

using namespace std::string_literals;

const std::string kEsc = "\x1b";

TEST(RenderFile, SelectGraphicRendition) {
  struct Case {
    std::string seq;
    uint8_t default_attr, want;
  };
  const Case cases[] = {
      {"[1;33;44m", 0x07, 0x1E},
      {"[1;31m", 0x07, 0x0C},
      {"[44m", 0x07, 0x17},
      {"[5m", 0x07, 0x87},
      {"[0;1m", 0x07, 0x0F},
      {"[1;0m", 0x07, 0x07},
      {"[m", 0x1F, 0x07},  // 07h, not DefaultAttr
      {"[0m", 0x1F, 0x07},
      {"[3m", 0x1F, 0x07},
      {"[4m", 0x1F, 0x07},
      {"[2m", 0x1F, 0x17},
      {"[7;6;39;49;8;99m", 0x1F, 0x1F},
      {"[34;41m", 0x07, 0x41},
      {"[36;43m", 0x07, 0x63},
      {"[32;45;37;40m", 0x2A, 0x0F},      // bit 3 stays
      {"[1;2;3;4;5;31;32m", 0x07, 0x84},  // the sixth parameter counts, the seventh is dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seq);
    Harness h({.default_attr = c.default_attr});
    Picture p = h.Render(kEsc + c.seq + "A");
    EXPECT_EQ(p.attr, c.want);
    EXPECT_EQ(p.Char(0, 0), 'A');
    EXPECT_EQ(p.Attr(0, 0), c.want);
    EXPECT_EQ(p.cursor_x, 1);
  }
}

TEST(RenderFile, CursorMovement) {
  struct Case {
    std::string bytes;
    int32_t x, y, max_line;
  };
  const std::string e = kEsc;
  const Case cases[] = {
      {e + "[H", 0, 0, 0},
      {e + "[;H", 0, 0, 0},
      {e + "[10;20H", 19, 9, 0},
      {e + "[;5H", 4, 0, 0},
      {e + "[5H", 0, 4, 0},
      {e + "[10;20F", 19, 9, 0},
      {e + "[10;20f", 0, 0, 0},
      {e + "[A", 0, 0, 0},
      {"ab" + e + "[5D", 0, 0, 0},
      {e + "[1;71H" + e + "[3C", 73, 0, 0},
      {e + "[1;78H" + e + "[3C", 0, 1, 0},
      {e + "[3B", 0, 3, 3},
      {"\n\n\n" + e + "[2A" + e + "[B", 0, 2, 3},
      {e + "[30;1H" + e + "[s" + e + "[H" + e + "[u", 0, 29, 0},
      {e + "[5;10H" + e + "[s" + e + "[20;1Hxy" + e + "[u", 9, 4, 19},
      {e + "[u", 0, 0, 0},
      {"abc\n", 3, 1, 1},
      {"abc\r", 0, 0, 0},
      {e + "[1;70H" + e + "[20C", 79, 0, 0},  // forward stops at column 79
      {e + "[1;200H", 79, 0, 0},              // and so does a position
      {e + "[40000;1H", 0, 32766, 0},         // values above 32767 count as 32767
      {e + "[00000000000000000000000003;2H", 1, 2, 0},
      {e + "[" + std::string(300, '0') + "5;" + std::string(300, '9') + "H", 79, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    Harness h;
    Picture p = h.Render(c.bytes);
    EXPECT_EQ(p.cursor_x, c.x);
    EXPECT_EQ(p.cursor_y, c.y);
    EXPECT_EQ(p.max_line, c.max_line);
  }
}

// What a file draws on row 0: characters and attributes.
TEST(RenderFile, WhatIsDrawn) {
  struct Case {
    std::string bytes;
    std::string row0;  // the first columns of row 0
    int32_t x;         // cursor column at the end
  };
  const std::string e = kEsc;
  const Case cases[] = {
      {e + "[?7h", "7h", 2},
      {e + "[1" + e + "[0m", "[0m", 3},
      {"a\x1a"
       "b",
       "ab", 2},
      {"\x07\x08\x09\x0c", "\x07\x08\x09\x0c", 4},
      {"ab" + e + "[2J" + e + "[K", "ab", 2},
      {"ab" + e, "ab", 2},
      {"ab" + e + "[1;3", "ab", 2},
      {"ab" + e + "[", "ab", 2},
      {e + "Xab", "Xab", 3},  // an ESC without [ is dropped alone
      {e + e + "[1mQ", "Q", 1},
      {e + "[1\rZ", "Z", 1},  // CR as the final byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    Harness h;
    Picture p = h.Render(c.bytes);
    EXPECT_EQ(p.Text(0, 0, int32_t(c.row0.size())), c.row0);
    EXPECT_EQ(p.Char(int32_t(c.row0.size()), 0), 0);
    EXPECT_EQ(p.cursor_x, c.x);
    EXPECT_EQ(p.cursor_y, 0);
  }
}

TEST(RenderFile, EightyCharactersThenCrLfLeaveAnEmptyRow) {
  Harness h;
  Picture p = h.Render(std::string(80, 'x') + "\r\ny");
  EXPECT_EQ(p.Text(0), std::string(80, 'x'));
  EXPECT_TRUE(p.RowBlank(1, 0x07));
  EXPECT_EQ(p.Char(0, 2), 'y');
  EXPECT_EQ(p.max_line, 2);
}

TEST(RenderFile, EmptyFileLeavesABlankFirstPage) {
  Harness h({.default_attr = 0x1E});
  Picture p = h.Run([] {
    FillPage(0, 0xE5);
    RenderFile();
  });
  EXPECT_EQ(p.exit_code, 0);  // the file does not exist: no message, no end
  EXPECT_FALSE(p.doc_file_open);
  for (int32_t y = 0; y < 100; ++y) ASSERT_TRUE(p.RowBlank(y, 0x1E)) << y;

  Picture empty = h.Render("");
  EXPECT_TRUE(empty.doc_file_open);
  EXPECT_EQ(empty.max_line, 0);
  for (int32_t y = 0; y < 100; ++y) ASSERT_TRUE(empty.RowBlank(y, 0x1E)) << y;
}

// Pieces of 32000 bytes: carriage returns keep the cursor at 0,0, so every
// case draws one red A there whatever the split.
TEST(RenderFile, PieceBoundariesDoNotChangeTheInterpretation) {
  struct Case {
    size_t filler;
    std::string tail;
  };
  const std::string e = kEsc;
  const Case cases[] = {
      {31999, e + "[31mA"},  // ESC is the last byte of a piece
      {31998, e + "[31mA"},  // [ is
      {31997, e + "[31mA"},  // digits on both sides
      {31996, e + "[31mA"},    {63999, e + "[31mA"}, {31999, "A"},  // a file of exactly 32000 bytes
      {64000 - 5, e + "[31m"},  // exactly 64000, the last a final
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.filler << " " << testing::PrintToString(c.tail));
    Harness h;
    Picture p = h.Render(std::string(c.filler, '\r') + c.tail);
    bool draws_a = c.tail.back() == 'A';
    bool red = c.tail.find("31m") != std::string::npos;
    EXPECT_EQ(p.Char(0, 0), draws_a ? 'A' : 0);
    EXPECT_EQ(p.Char(1, 0), 0);
    EXPECT_EQ(p.attr, red ? 0x04 : 0x07);
    EXPECT_EQ(p.cursor_x, draws_a ? 1 : 0);
  }
}

TEST(RenderFile, StaysWithinTheAllocation) {
  struct Case {
    std::string bytes;
    int32_t max_line, cursor_y;
    bool draws_last_row;
  };
  const std::string e = kEsc;
  const Case cases[] = {
      {e + "[99BZ", 99, 99, true},  // the last row is drawn
      // Cursor down to the capacity ends the file: what follows is not read.
      {e + "[100B" + e + "[99AZ", 0, 100, false},
      {std::string(150, '\n') + "Z", 99, 150, false},  // line feeds count up to the last row
      {e + "[150;1HZ" + e + "[u", 0, 0, false},        // a far position draws nothing
      {std::string(99, '\n') + std::string(81, 'Z'), 99, 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    Harness h({.ems_pages = 1});
    Picture p = h.Render(c.bytes);
    EXPECT_EQ(p.max_line, c.max_line);
    EXPECT_EQ(p.cursor_y, c.cursor_y);
    for (const EmsCall& call : p.ems_calls) EXPECT_EQ(call.bx, 0);
    EXPECT_EQ(p.Char(0, 99), c.draws_last_row ? 'Z' : 0);
    for (int32_t y = 0; y < 99; ++y) ASSERT_TRUE(p.RowBlank(y, 0x07)) << y;
  }
}

TEST(RenderFile, NothingOfAnEarlierFileShows) {
  Harness h;
  Picture p = h.Run([&] {
    for (uint16_t page = 0; page < 4; ++page) FillPage(page, 0xE5);
    h.Write(std::string(250, '\n') + "b" + kEsc + "[H" + "a");
    RenderFile();
  });
  EXPECT_EQ(p.Char(0, 0), 'a');
  EXPECT_EQ(p.Char(0, 250), 'b');
  for (int32_t y = 1; y < 250; ++y) ASSERT_TRUE(p.RowBlank(y, 0x07)) << y;
  EXPECT_EQ(p.highest_page, 2);
}

TEST(RenderFile, OneManagerCallPerCell) {
  Harness h;
  Picture p = h.Render("abc\r\n" + kEsc + "[31mde\x1a");
  ASSERT_EQ(p.ems_calls.size(), 6u);  // page 0 for the blanking, then five cells
  for (const EmsCall& call : p.ems_calls) {
    EXPECT_EQ(call.function, 0x44);
    EXPECT_EQ(call.al, 0);
    EXPECT_EQ(call.bx, 0);
  }
}

}  // namespace
}  // namespace sg::test
