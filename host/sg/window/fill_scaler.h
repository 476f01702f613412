// A frame drawn at any size, for a picture that fills the window: its dots
// repeated to a whole scale at least as large (nearest neighbour), and that
// smoothed down to the size as the last step, each pixel the mean of what
// lies under its area, in linear light. Edges stay as sharp as the size
// allows, and no dot is drawn wider than another.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "pc/vga/frame.h"

namespace sg {

class FillScaler {
 public:
  // Where each 8-bit component goes in a 32-bit pixel; alpha is or-ed in.
  struct PixelFormat {
    int red_shift = 16, green_shift = 8, blue_shift = 0;
    uint32_t alpha = 0;
    bool operator==(const PixelFormat&) const = default;
  };

  // The whole scale the frame's dots are repeated to for a picture of this
  // size: the least at which the frame is as large in both directions.
  static int WholeScale(const Frame& frame, int width, int height);

  // Draws the frame as a picture of width x height pixels into out, rows of
  // pitch bytes.
  void Draw(const Frame& frame, int width, int height, PixelFormat format, uint8_t* out,
            std::size_t pitch);

 private:
  // A pixel's share of one source dot, in 1/65536.
  struct Tap {
    int source;
    uint32_t weight;
  };
  // The taps of each pixel along one direction, one after another.
  struct Taps {
    std::vector<Tap> taps;
    std::vector<uint32_t> first;  // of pixel i: taps[first[i]] to taps[first[i + 1]]
  };
  static Taps TapsFor(int dots, int pixels);

  // One frame row drawn across into slot.
  void DrawAcross(const uint8_t* dots, int slot, const std::array<uint32_t, 256>& packed);

  int width_ = 0, height_ = 0, frame_width_ = 0;
  PixelFormat format_;
  Taps across_, down_;
  std::array<std::array<uint16_t, 3>, 256> linear_{};  // the DAC in linear light

  // Rows drawn across, kept by their dots for the frames that follow: a view
  // scrolled by a scan line draws one row anew, not 400, and rows alike are
  // drawn once. Twice a frame's rows, so that those of the frame before are
  // there while a frame takes its own.
  static constexpr int kSlots = 2 * Frame::kHeight;
  std::vector<uint8_t> slot_dots_;  // a row's dots a slot
  std::vector<int64_t> slot_used_;  // the draw that used each slot last, -1: empty
  std::unordered_multimap<uint64_t, int> slot_by_hash_;  // of each filled slot's dots
  int next_slot_ = 0;  // where the search for an empty one goes on
  int64_t draws_ = 0;
  std::array<int, Frame::kHeight> slot_of_{};  // each row's of this frame
  std::vector<uint16_t> rows_;                 // each slot's row across in linear light, width x 3
  std::vector<uint32_t> packed_rows_;          // and as pixels, width
  std::vector<uint32_t> sums_;                 // one pixel row being mixed down
};

}  // namespace sg
