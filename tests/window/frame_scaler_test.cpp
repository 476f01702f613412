#include "frame_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace sg {
namespace {

struct ScaleCase {
  int scale, picture_height, width, height;
};

class FrameScalerTest : public testing::TestWithParam<ScaleCase> {};

// Every pixel of the window's picture is the frame's pixel it covers, and
// nothing outside the picture is touched.
TEST_P(FrameScalerTest, PixelsAreTheFrameScaled) {
  const ScaleCase c = GetParam();
  Frame frame;
  for (int y = 0; y < Frame::kHeight; ++y)
    for (int x = 0; x < Frame::kWidth; ++x)
      frame.pixels[std::size_t(y) * Frame::kWidth + x] = uint8_t((x * 7) ^ (y * 13) ^ (x >> 3));
  std::array<uint32_t, 256> colour;
  for (uint32_t i = 0; i < 256; ++i) colour[i] = 0xFF000000u | (i * 0x010305u);

  const int stride = c.width + 13;  // pixels a row, more than the picture's
  constexpr uint32_t kUntouched = 0x12345678u;
  std::vector<uint32_t> out(std::size_t(stride) * std::size_t(c.height + 2), kUntouched);
  FrameScaler scaler;
  auto draw = [&](bool all) {
    return scaler.Draw(frame, colour, c.scale, c.picture_height, c.width, c.height,
                       reinterpret_cast<uint8_t*>(out.data()), std::size_t(stride) * 4, all);
  };
  FrameScaler::Rows rows = draw(true);
  EXPECT_EQ(rows.first, 0);
  EXPECT_EQ(rows.last, c.height - 1);
  // The same frame again: nothing to draw. Then a frame with some rows
  // changed: those are drawn, the rest stays as drawn before.
  rows = draw(false);
  EXPECT_GT(rows.first, rows.last);
  const int changed[] = {0, 1, 200, 399};
  for (int y : changed)
    for (int x = 0; x < Frame::kWidth; ++x)
      frame.pixels[std::size_t(y) * Frame::kWidth + x] ^= 0x5A;
  rows = draw(false);
  int first = -1, last = -1;
  for (int y = 0; y < c.height; ++y) {
    int source = int(int64_t(y) * Frame::kHeight / c.picture_height);
    if (std::find(std::begin(changed), std::end(changed), source) == std::end(changed)) continue;
    if (first < 0) first = y;
    last = y;
  }
  EXPECT_EQ(rows.first, first);
  EXPECT_EQ(rows.last, last);

  int wrong = 0;
  for (int y = 0; y < c.height + 2; ++y) {
    for (int x = 0; x < stride; ++x) {
      uint32_t expected = kUntouched;
      if (x < c.width && y < c.height) {
        int source_y = int(int64_t(y) * Frame::kHeight / c.picture_height);
        expected = colour[frame.pixels[std::size_t(source_y) * Frame::kWidth + x / c.scale]];
      }
      if (out[std::size_t(y) * stride + x] != expected && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex
                      << out[std::size_t(y) * stride + x] << " for " << expected;
    }
  }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, FrameScalerTest,
                         testing::Values(ScaleCase{1, 400, 720, 400}, ScaleCase{2, 800, 1440, 800},
                                         ScaleCase{3, 1200, 2160, 1200},
                                         ScaleCase{4, 1600, 2880, 1600},
                                         ScaleCase{5, 2000, 3600, 2000},
                                         // the 4:3 aspect: 540 rows a scale, some source rows twice
                                         ScaleCase{1, 540, 720, 540},
                                         ScaleCase{3, 1620, 2160, 1620},
                                         // a window smaller than the picture cuts it
                                         ScaleCase{2, 800, 1001, 333}, ScaleCase{3, 1200, 7, 5}),
                         [](const testing::TestParamInfo<ScaleCase>& info) {
                           return "Scale" + std::to_string(info.param.scale) + "Rows" +
                                  std::to_string(info.param.picture_height) + "Cut" +
                                  std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace sg
