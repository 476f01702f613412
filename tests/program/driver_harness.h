// What the driver tests share: a folder of art files for the machine's DOS,
// the user's display as the machine booted it, and the texts of the console.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bios/bios.h"
#include "key_script.h"
#include "layout.h"
#include "machine.h"
#include "temp_dir.h"

namespace sg::driver_test {

constexpr std::string_view kTitleLine =
    "Scrollglass V1.30 \u25A0 by the Scrollglass crew \u25A0\n";  // FEh shows as U+25A0
constexpr std::string_view kExitLine = "Scrollglass V1.30 by the Scrollglass crew\n";

// The display that the user had, as a test compares it before and after.
struct UserDisplay {
  std::vector<uint8_t> text;  // the first 8000 bytes of text memory
  std::array<uint8_t, 768> dac;
  std::vector<uint8_t> vectors;  // the interrupt vector table

  static UserDisplay Of(Machine& m) {
    UserDisplay d;
    auto text = m.memory().Span(uint32_t(layout::kTextSegment) << 4, 8000);
    d.text.assign(text.begin(), text.end());
    d.dac = m.vga().dac().entries();
    auto vectors = m.memory().Span(0, 1024);
    d.vectors.assign(vectors.begin(), vectors.end());
    return d;
  }
};

// Gives the user's screen something of its own in every cell of the 8000
// bytes, and the palette a few entries of its own, so that what comes back
// can be told from what the mode set leaves.
inline void MarkUserDisplay(Machine& m) {
  uint32_t text = uint32_t(layout::kTextSegment) << 4;
  for (uint32_t row = 5; row < 50; ++row)
    for (uint32_t col = 0; col < 80; ++col)
      m.memory().Write16(text + row * 160 + col * 2,
                         uint16_t(((row * 7 + col) % 0x7F + 1) << 8 | ('A' + (row + col) % 26)));
  auto& dac = m.vga().dac().entries();
  for (int i = 0; i < 768; i += 37) dac[i] = uint8_t(i % 64);
}

// Characters of a screen row of text memory, trailing blanks cut.
inline std::string RowText(Machine& m, int row) {
  std::string s;
  uint32_t at = (uint32_t(layout::kTextSegment) << 4) + uint32_t(row) * 160;
  for (int col = 0; col < 80; ++col) s.push_back(char(m.memory().Read8(at + col * 2)));
  while (!s.empty() && (s.back() == ' ' || s.back() == 0)) s.pop_back();
  return s;
}

// The rows of text memory that a run left as the user had them: all but
// the rows [from, from + count).
inline void ExpectScreenBack(Machine& m, const UserDisplay& user, int from, int count) {
  UserDisplay now = UserDisplay::Of(m);
  for (int row = 0; row < 50; ++row) {
    if (row >= from && row < from + count) continue;
    SCOPED_TRACE(testing::Message() << "row " << row);
    EXPECT_TRUE(std::equal(now.text.begin() + row * 160, now.text.begin() + row * 160 + 160,
                           user.text.begin() + row * 160));
  }
}

// The cursor shape as the BIOS keeps it: start scan line high, end low.
inline uint16_t CursorShape(Machine& m) {
  return m.memory().Read16((uint32_t(layout::kBiosDataSegment) << 4) + bda::kCursorShape);
}

inline int CursorRow(Machine& m) {
  return m.memory().Read8((uint32_t(layout::kBiosDataSegment) << 4) + bda::kCursorPosition + 1);
}

// A key script the test writes; a word it does not parse fails the test.
inline KeyScript TestScript(std::string_view script) {
  std::string error;
  auto steps = ParseKeyScript(script, &error);
  EXPECT_TRUE(steps) << error;
  return steps ? *steps : KeyScript{};
}

}  // namespace sg::driver_test
