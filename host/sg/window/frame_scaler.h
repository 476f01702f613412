// A frame scaled by whole pixels into 32-bit pixels: each source row is
// converted once, widened with wide stores, and copied to every row it covers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/vga/frame.h"

namespace sg {

class FrameScaler {
 public:
  // Draws the frame `scale` times as wide and picture_height rows high (a
  // multiple of 400 or not: rows are repeated as they fall) into out, rows
  // of pitch bytes, cut to width x height pixels. colour maps DAC indexes
  // to the pixel values out holds.
  // Rows of the frame that are as in the frame drawn before, in the same
  // place with the same colours, are left as they are, unless all. Returns
  // the output rows from the first to the last written (none: first > last).
  struct Rows {
    int first, last;
  };
  Rows Draw(const Frame& frame, const std::array<uint32_t, 256>& colour, int scale,
            int picture_height, int width, int height, uint8_t* out, std::size_t pitch,
            bool all = true);

 private:
  struct Place {
    int scale, picture_height, width, height;
    uint8_t* out;
    std::size_t pitch;
    bool operator==(const Place&) const = default;
  };
  std::vector<uint32_t> row_;  // one source row, widened
  // What the last Draw drew.
  std::vector<uint8_t> drawn_;
  std::array<uint32_t, 256> drawn_colour_{};
  Place drawn_place_{};
};

}  // namespace sg
