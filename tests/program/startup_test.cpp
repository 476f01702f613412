// Start-up of the viewer: command line, EMS checks, saving the user's display,
// the file list, and the exits taken before the first file.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "driver/driver.h"

namespace {

struct AttributeCase {
  std::string_view text;
  uint8_t want;
};

TEST(ConvertAttribute, WholeNumbersGiveTheirLowByteAndAnythingElseZero) {
  constexpr AttributeCase kCases[] = {
      {"15", 15},
      {"$1F", 31},
      {"$1f", 31},
      {"300", 44},
      {"-1", 255},
      {"+7", 7},
      {"-$1", 255},
      {"$FFFFFFFF", 255},
      {"$00000000012", 18},  // leading zeros do not count against the width
      {"2147483647", 255},
      {"-2147483648", 0},
      {"0", 0},
      {"abc", 0},
      {"12x", 0},
      {"x12", 0},
      {"+", 0},
      {"-", 0},
      {"$", 0},
      {"+$", 0},
      {"$G", 0},
      {"1F", 0},   // hexadecimal digits need the "$"
      {"$-1", 0},  // the sign comes before the "$"
      {" 15", 0},
      {"15 ", 0},
      {"2147483648", 0},  // out of the signed 32-bit range
      {"-2147483649", 0},
      {"99999999999", 0},
      {"$100000000", 0},  // more than 32 bits
      {"$1FFFFFFFF", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    std::string text(c.text);
    EXPECT_EQ(ConvertAttribute(text.c_str()), c.want);
  }
}

}  // namespace
