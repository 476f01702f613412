#include "runtime/console.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "machine.h"
#include "runtime/text.h"

namespace {

TEST(Console, WriteStringKeepsEachCellsAttributeAndMovesTheCursor) {
  std::ostringstream echo;
  sg::Machine m({.ems_pages = 0, .console_echo = &echo});
  int16_t x = 0, y = 0, x2 = 0, y2 = 0;
  m.Run([&] {
    for (uint16_t i = 0; i < 80; ++i) PokeW(0xB800, uint16_t(2 * 80 * 2 + 2 * i), 0x1E20);
    GotoXY(5, 3);
    WriteString("Hi\xFE");
    x = WhereX();
    y = WhereY();
    WriteLine("!");
    WriteNumber(-42);
    x2 = WhereX();
    y2 = WhereY();
  });
  auto cell = [&](int row, int col) { return m.memory().Read16(0xB8000 + (row * 80 + col) * 2); };
  EXPECT_EQ(cell(2, 4), 0x1E48);
  EXPECT_EQ(cell(2, 5), 0x1E69);
  EXPECT_EQ(cell(2, 6), 0x1EFE);
  EXPECT_EQ(x, 8);
  EXPECT_EQ(y, 3);
  EXPECT_EQ(x2, 4);
  EXPECT_EQ(y2, 4);
  EXPECT_EQ(echo.str(), "Hi\u25A0!\n-42");
}

TEST(Console, FormatNumberRightAlignsInTheWidth) {
  struct Case {
    int32_t n;
    int16_t width;
    const char* want;
  };
  const Case cases[] = {
      {0, 0, "0"},
      {42, 5, "   42"},
      {-42, 5, "  -42"},
      {12345, 3, "12345"},
      {7, -3, "7"},
      {2147483647, 0, "2147483647"},
      {-2147483647 - 1, 12, " -2147483648"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    char out[40];
    FormatNumber(c.n, c.width, out);
    EXPECT_STREQ(out, c.want);
  }
}

TEST(Console, TextModeWithTheEightByEightFlag) {
  sg::Machine m({.ems_pages = 0});
  uint16_t at_boot = 0, tall = 0, back = 0;
  m.Run([&] {
    at_boot = CurrentTextMode();
    SetTextMode(0x0003 | kFont8x8);
    tall = CurrentTextMode();
    SetTextMode(0x0003);
    back = CurrentTextMode();
  });
  EXPECT_EQ(at_boot, 0x0003);
  EXPECT_EQ(tall, 0x0103);
  EXPECT_EQ(back, 0x0003);
}

TEST(Console, DelayLetsTheMillisecondsPass) {
  sg::Machine m({.ems_pages = 0});
  int64_t before = 0, after = 0;
  m.Run([&] {
    before = m.clock().Now();
    Delay(500);
    after = m.clock().Now();
  });
  EXPECT_GE(after - before, 500'000'000);
  EXPECT_LT(after - before, 501'000'000);
}

}  // namespace
