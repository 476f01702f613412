#include <gtest/gtest.h>

#include "render_harness.h"

namespace sg::test {
namespace {

// The start of a rendering, as the interpreter makes it.
void StartRendering() {
  CursorX = 0;
  CursorY = 0;
  MaxLine = 0;
  HighestPage = 0;
  CurrentAttr = DefaultAttr;
  EmsMapPage(0, 0);
  BlankPage();
}

void PutAt(int32_t x, int32_t y, uint8_t ch, uint8_t attr = 0x4E) {
  CursorX = x;
  CursorY = y;
  CurrentChar = ch;
  CurrentAttr = attr;
  PutCell();
}

TEST(PutCell, AddressesRowsLinearlyOverPages) {
  struct Case {
    int32_t x, y;
    uint16_t page, offset;
    int32_t next_x, next_y;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 1, 0},          {79, 99, 0, 15998, 0, 100},  {0, 100, 1, 0, 1, 100},
      {79, 199, 1, 15998, 0, 200}, {40, 250, 2, 8080, 41, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    Harness h;
    uint16_t seen = 0;
    Picture p = h.Run([&] {
      StartRendering();
      h.RestartLog();
      PutAt(c.x, c.y, 'Q');
      EmsMapPage(c.page, 0);
      seen = PeekW(EmsPageFrame, c.offset);
    });
    EXPECT_EQ(seen, 0x4E00 | 'Q');
    EXPECT_EQ(p.cursor_x, c.next_x);
    EXPECT_EQ(p.cursor_y, c.next_y);
    EXPECT_EQ(p.max_line, c.next_y);
    EXPECT_EQ(p.highest_page, c.page);
    // One mapping for the cell, at physical page 0, and before it one for
    // each page passed over (blanked on the way); then the test's own.
    std::vector<uint16_t> want;
    for (uint16_t page = 1; page < c.page; ++page) want.push_back(page);
    want.push_back(c.page);
    want.push_back(c.page);
    std::vector<uint16_t> mapped;
    for (const EmsCall& call : p.ems_calls) {
      EXPECT_EQ(call.function, 0x44);
      EXPECT_EQ(call.al, 0);
      mapped.push_back(call.bx);
    }
    EXPECT_EQ(mapped, want);
  }
}

TEST(PutCell, WrapAfterColumn79RaisesMaxLineToTheNextRow) {
  Harness h;
  Picture p = h.Run([] {
    StartRendering();
    for (int i = 0; i < 80; ++i) PutAt(CursorX, CursorY, 'x');
  });
  EXPECT_EQ(p.cursor_x, 0);
  EXPECT_EQ(p.cursor_y, 1);
  EXPECT_EQ(p.max_line, 1);
  EXPECT_EQ(p.Text(0), std::string(80, 'x'));
}

TEST(PutCell, Character26IsNeverWritten) {
  Harness h;
  Picture p = h.Run([&] {
    StartRendering();
    h.RestartLog();
    PutAt(5, 7, 26);
  });
  EXPECT_TRUE(p.ems_calls.empty());
  EXPECT_EQ(p.cursor_x, 5);
  EXPECT_EQ(p.cursor_y, 7);
  EXPECT_EQ(p.max_line, 0);
  EXPECT_TRUE(p.RowBlank(7, 0x07));
}

TEST(PutCell, JumpToALowerRowRaisesMaxLine) {
  Harness h;
  Picture p = h.Run([] {
    StartRendering();
    PutAt(3, 30, 'j');
  });
  EXPECT_EQ(p.max_line, 30);
  EXPECT_EQ(p.Char(3, 30), 'j');
}

TEST(BlankPage, FillsTheCellsAndLeavesTheLast384Bytes) {
  Harness h({.default_attr = 0x1E});
  std::vector<uint8_t> page;
  h.Run([&] {
    FillPage(2, 0xE5);
    BlankPage();
    for (uint16_t i = 0; i < 16384; ++i) page.push_back(PeekB(EmsPageFrame, i));
  });
  ASSERT_EQ(page.size(), 16384u);
  for (size_t i = 0; i < 16000; ++i) ASSERT_EQ(page[i], i % 2 ? 0x1E : 0x00) << i;
  for (size_t i = 16000; i < 16384; ++i) ASSERT_EQ(page[i], 0xE5) << i;
}

TEST(PutCell, APageIsBlankedOnceSoEarlierDrawingInItSurvives) {
  Harness h;
  Picture p = h.Run([] {
    StartRendering();
    for (int32_t y = 100; y <= 120; ++y) PutAt(0, y, 'a');
    PutAt(0, 10, 'b');
    PutAt(0, 110, 'c');
  });
  EXPECT_EQ(p.Char(0, 100), 'a');
  EXPECT_EQ(p.Char(0, 120), 'a');
  EXPECT_EQ(p.Char(0, 10), 'b');
  EXPECT_EQ(p.Char(0, 110), 'c');
  EXPECT_EQ(p.highest_page, 1);
}

TEST(PutCell, PagesPassedOverAreBlankedBeforeALaterOne) {
  Harness h({.default_attr = 0x07});
  Picture p = h.Run([] {
    for (uint16_t page = 1; page < 4; ++page) FillPage(page, 0xE5);
    StartRendering();
    PutAt(0, 350, 'z');
  });
  EXPECT_EQ(p.highest_page, 3);
  for (int32_t y : {100, 199, 200, 299, 300, 349}) {
    SCOPED_TRACE(y);
    EXPECT_TRUE(p.RowBlank(y, 0x07));
  }
  EXPECT_EQ(p.Char(0, 350), 'z');
}

TEST(PutCell, CellsBeyondTheCapacityAreDroppedWithoutMapping) {
  Harness h({.ems_pages = 1});
  Picture p = h.Run([&] {
    StartRendering();
    for (int i = 0; i < 80; ++i) PutAt(CursorX, 99, 'e');
    h.RestartLog();
    CurrentChar = 'f';
    PutCell();  // row 100: outside the one page
    PutAt(3, 5000, 'g');
  });
  EXPECT_TRUE(p.ems_calls.empty());
  EXPECT_EQ(p.max_line, 99);  // the wrap onto row 100 does not count
  EXPECT_EQ(p.cursor_x, 4);   // the cursor moves on all the same
  EXPECT_EQ(p.cursor_y, 5000);
  EXPECT_EQ(p.Text(99), std::string(80, 'e'));
  for (int32_t y = 0; y < 99; ++y) ASSERT_TRUE(p.RowBlank(y, 0x07)) << y;
}

}  // namespace
}  // namespace sg::test
