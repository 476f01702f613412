// The attribute controller: the text colours' palette and its mode control.
#pragma once

#include <array>
#include <cstdint>

namespace sg {

// Port 3C0h (index, then data, alternately; the
// flip-flop goes back to index by a read of 3DAh) and 3C1h (data read).
struct AttributeController {
  static constexpr uint8_t kModeControl = 0x10;
  static constexpr uint8_t kColorSelect = 0x14;
  static constexpr int kCount = 0x15;

  std::array<uint8_t, kCount> value{};
  uint8_t index = 0;  // bits 0-4 register, bit 5 palette address source
  bool expect_data = false;

  // 10h bit 2: characters C0h-DFh repeat their 8th column into the 9th.
  bool line_graphics() const { return (value[kModeControl] & 0x04) != 0; }
  // 10h bit 3: attribute bit 7 blinks instead of brightening the background.
  bool blink_enabled() const { return (value[kModeControl] & 0x08) != 0; }
  // The DAC entry that text colour c (0..15) shows.
  uint8_t DacIndex(int c) const;
};

// The attribute controller as a mode set leaves it.
const AttributeController& DefaultAttributeController();

}  // namespace sg
