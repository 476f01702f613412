// The filled picture against the frame's dots repeated to the whole scale
// (nearest neighbour) and then scaled down by the outputs' own area mean in
// linear light (the thumbnails' ScaleDown), pixel by pixel.
#include "fill_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "output/thumbnail.h"

namespace sg {
namespace {

// Blocks of colour with sharp edges, lines one dot wide, and a fade.
Frame Art(int width, uint32_t seed) {
  Frame frame;
  frame.width = width;
  frame.pixels.assign(std::size_t(width) * Frame::kHeight, 0);
  std::mt19937 random(seed);
  for (int y = 0; y < Frame::kHeight; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t& dot = frame.pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
      if (y < 100)
        dot = uint8_t((x / 9 + y / 16) % 16);  // cells
      else if (y < 200)
        dot = x % 2 ? 15 : 0;  // one dot on, one off
      else if (y < 300)
        dot = uint8_t(random() % 256);
      else
        dot = uint8_t(x * 256 / width);
    }
  for (std::size_t i = 0; i < frame.dac.size(); ++i) frame.dac[i] = uint8_t((i * 37 + seed) % 64);
  return frame;
}

IndexedImage Repeated(const Frame& frame, int scale) {
  IndexedImage image{frame.width * scale, Frame::kHeight * scale, {}, frame.dac};
  image.pixels.resize(std::size_t(image.width) * std::size_t(image.height));
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      image.pixels[std::size_t(y) * std::size_t(image.width) + std::size_t(x)] =
          frame.pixels[std::size_t(y / scale) * std::size_t(frame.width) + std::size_t(x / scale)];
  return image;
}

TEST(FillScaler, IsTheFrameRepeatedToAWholeScaleAndScaledDown) {
  struct Case {
    const char* what;
    int frame_width, width, height, scale;
  };
  const Case kCases[] = {
      {"1366 x 768 filled", 720, 1366, 759, 2},
      {"4:3 at 1024 x 768", 720, 1024, 768, 2},
      {"8-dot letters at 1920 x 1080", 640, 1920, 1080, 3},
      {"smaller than the frame", 720, 500, 278, 1},
      {"exactly twice", 720, 1440, 800, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const Frame frame = Art(c.frame_width, 5);
    ASSERT_EQ(FillScaler::WholeScale(frame, c.width, c.height), c.scale);
    const RgbImage want = ScaleDown(Repeated(frame, c.scale), c.width, c.height);
    ASSERT_EQ(want.width, c.width);
    std::vector<uint32_t> got(std::size_t(c.width) * std::size_t(c.height));
    FillScaler().Draw(frame, c.width, c.height, {}, reinterpret_cast<uint8_t*>(got.data()),
                      std::size_t(c.width) * 4);
    // Both round: a component may be one off, no more.
    int off = 0, far = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
      for (int k = 0; k < 3; ++k) {
        const int mine = int(got[i] >> (16 - 8 * k) & 0xFF),
                  theirs = want.pixels[i * 3 + std::size_t(k)];
        off += mine != theirs;
        if (std::abs(mine - theirs) > 1 && ++far <= 3)
          ADD_FAILURE() << "pixel " << i % std::size_t(c.width) << ", " << i / std::size_t(c.width)
                        << ": " << mine << " for " << theirs;
      }
    EXPECT_EQ(far, 0);
    if (c.width == c.frame_width * c.scale && c.height == Frame::kHeight * c.scale) {
      EXPECT_EQ(off, 0) << "a whole scale is the frame's dots";
    }
  }
}

// A pixel over one colour is that colour, at any size; alpha and the order
// of the components are the surface's.
TEST(FillScaler, OneColourStaysThatColourInThePixelFormat) {
  Frame frame;
  frame.pixels.assign(frame.pixels.size(), 9);
  frame.dac[27] = 63, frame.dac[28] = 21, frame.dac[29] = 42;
  for (int width : {719, 721, 1366, 3840}) {
    SCOPED_TRACE(width);
    const int height = width * 400 / 720;
    std::vector<uint32_t> got(std::size_t(width) * std::size_t(height));
    FillScaler().Draw(frame, width, height, {0, 8, 16, 0xFF000000u},
                      reinterpret_cast<uint8_t*>(got.data()), std::size_t(width) * 4);
    for (uint32_t pixel : got) ASSERT_EQ(pixel, 0xFFAA55FFu);
  }
}

// Rows kept from frame to frame draw what a scaler that keeps none draws:
// scrolled, rows changed, other colours (a fade, a step a frame), another
// pixel format, another size and width, and back.
TEST(FillScaler, KeptRowsDrawWhatAFreshScalerDraws) {
  const Frame art = Art(720, 9);
  auto scrolled = [&art](int lines) {
    Frame frame = art;
    std::rotate(frame.pixels.begin(), frame.pixels.begin() + lines * 720, frame.pixels.end());
    return frame;
  };
  struct Step {
    const char* what;
    Frame frame;
    int width, height;
    FillScaler::PixelFormat format{};
  };
  std::vector<Step> steps = {{"first", art, 1366, 759},
                             {"a scan line down", scrolled(1), 1366, 759},
                             {"seven more", scrolled(8), 1366, 759},
                             {"and back up", scrolled(3), 1366, 759}};
  steps.push_back({"a row changed", steps.back().frame, 1366, 759});
  steps.back().frame.pixels[720 * 200 + 5] ^= 0x11;
  steps.push_back({"a colour changed", steps.back().frame, 1366, 759});
  steps.back().frame.dac[3 * 15] ^= 0x20;
  for (const char* what : {"faded a step", "and another"}) {
    steps.push_back({what, steps.back().frame, 1366, 759});
    for (uint8_t& c : steps.back().frame.dac) c = uint8_t(c * 3 / 4);
  }
  steps.push_back({"faded and scrolled", steps.back().frame, 1366, 759});
  std::rotate(steps.back().frame.pixels.begin(), steps.back().frame.pixels.begin() + 720,
              steps.back().frame.pixels.end());
  for (uint8_t& c : steps.back().frame.dac) c = uint8_t(c / 2);
  steps.push_back({"another pixel format", steps.back().frame, 1366, 759});
  steps.back().format = {0, 8, 16, 0xFF000000u};
  steps.push_back({"another size", steps.back().frame, 1920, 1067});
  steps.push_back({"8-dot letters", Art(640, 9), 1920, 1080});
  steps.push_back({"the first again", art, 1366, 759});
  FillScaler kept;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    std::vector<uint32_t> got(std::size_t(step.width) * std::size_t(step.height)), want = got;
    kept.Draw(step.frame, step.width, step.height, step.format,
              reinterpret_cast<uint8_t*>(got.data()), std::size_t(step.width) * 4);
    FillScaler().Draw(step.frame, step.width, step.height, step.format,
                      reinterpret_cast<uint8_t*>(want.data()), std::size_t(step.width) * 4);
    EXPECT_TRUE(got == want);
  }
}

}  // namespace
}  // namespace sg
