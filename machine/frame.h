// One displayed frame: 720 x 400 pixels as DAC indexes, with the DAC as it
// was when the frame was composed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sg {

struct Frame {
  static constexpr int kWidth = 720;
  static constexpr int kHeight = 400;

  std::vector<uint8_t> pixels = std::vector<uint8_t>(kWidth * kHeight);  // DAC indexes
  std::array<uint8_t, 768> dac{};  // red, green, blue of each entry, 6 bits each
  int64_t number = 0;

  // 8-bit red, green and blue of a pixel, as 0xRRGGBB.
  uint32_t Rgb(int x, int y) const {
    const uint8_t* c = &dac[pixels[std::size_t(y) * kWidth + x] * 3];
    auto eight = [](uint8_t six) { return uint32_t((six << 2) | (six >> 4)); };
    return (eight(c[0]) << 16) | (eight(c[1]) << 8) | eight(c[2]);
  }
  friend bool operator==(const Frame& a, const Frame& b) {
    return a.pixels == b.pixels && a.dac == b.dac;
  }
};

}  // namespace sg
