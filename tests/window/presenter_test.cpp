// The presenter that scales frames itself, in a window of SDL's dummy video
// driver, whose surface is plain memory to read back.
#include "presenter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace sg {
namespace {

struct WindowCase {
  int scale, logical_height, margin_x, margin_y;
  int frame_width = Frame::kWidth;  // 640: 8-dot characters
  bool asks_4_3 = false;            // the frame's own aspect, without --aspect
};

class SurfacePresenterTest : public testing::TestWithParam<WindowCase> {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  void TearDown() override { SDL_Quit(); }
};

Frame Pattern(int seed, int width, bool asks_4_3) {
  Frame frame;
  frame.width = width;
  frame.aspect_4_3 = asks_4_3;
  frame.pixels.resize(std::size_t(width) * Frame::kHeight);
  for (int y = 0; y < Frame::kHeight; ++y)
    for (int x = 0; x < width; ++x)
      frame.pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
          uint8_t((x * 7) ^ (y * 13) ^ (x >> 3));
  for (int i = 0; i < 768; ++i) frame.dac[std::size_t(i)] = uint8_t((i * 5 + seed) % 64);
  return frame;
}

// Every pixel of the window is the frame's pixel it covers, black around
// the centred picture; after a second frame with some rows and colours
// changed, the window holds that frame alone.
TEST_P(SurfacePresenterTest, WindowHoldsTheFrameScaled) {
  const WindowCase c = GetParam();
  const int picture_w = c.frame_width * c.scale, picture_h = c.logical_height * c.scale;
  const int window_w = picture_w + 2 * c.margin_x, window_h = picture_h + 2 * c.margin_y;
  SDL_Window* window = SDL_CreateWindow("test", 0, 0, window_w, window_h, 0);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  auto presenter =
      MakePresenter(window, /*aspect=*/c.logical_height != Frame::kHeight && !c.asks_4_3,
                    /*own_scaling=*/true);
  ASSERT_NE(presenter, nullptr);

  // Whatever the window held before is painted over.
  SDL_Surface* before = SDL_GetWindowSurface(window);
  ASSERT_NE(before, nullptr);
  SDL_FillRect(before, nullptr, SDL_MapRGB(before->format, 255, 255, 255));

  Frame first = Pattern(0, c.frame_width, c.asks_4_3), second = first;
  for (int y : {0, 1, 150, 399})
    for (int x = 0; x < c.frame_width; ++x)
      second.pixels[std::size_t(y) * std::size_t(c.frame_width) + std::size_t(x)] ^= 0x5A;
  second.dac[3 * 0x40] ^= 0x3F;  // one colour changed: every row with it is drawn again
  for (const Frame* frame : {&first, &second}) {
    ASSERT_TRUE(presenter->Show(*frame));
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->w, window_w);
    int wrong = 0;
    for (int y = 0; y < window_h; ++y) {
      const auto* row =
          reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                            std::size_t(y) * std::size_t(surface->pitch));
      for (int x = 0; x < window_w; ++x) {
        const int px = x - c.margin_x, py = y - c.margin_y;
        uint32_t rgb = 0;
        if (px >= 0 && px < picture_w && py >= 0 && py < picture_h)
          rgb = frame->Rgb(px / c.scale, int(int64_t(py) * Frame::kHeight / picture_h));
        uint8_t r, g, b;
        SDL_GetRGB(row[x], surface->format, &r, &g, &b);
        const uint32_t got = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
        if (got != rgb && ++wrong <= 5)
          ADD_FAILURE() << "frame " << (frame == &first ? 1 : 2) << ", pixel " << x << ", " << y
                        << ": " << std::hex << got << " for " << rgb;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  presenter.reset();
  SDL_DestroyWindow(window);
}

INSTANTIATE_TEST_SUITE_P(Scales, SurfacePresenterTest,
                         testing::Values(WindowCase{1, 400, 0, 0}, WindowCase{2, 400, 0, 0},
                                         WindowCase{3, 400, 0, 0}, WindowCase{4, 400, 0, 0},
                                         // centred in a larger window
                                         WindowCase{2, 400, 17, 9},
                                         // the 4:3 aspect: 540 rows a scale
                                         WindowCase{2, 540, 0, 3},
                                         // 8-dot characters, centred where 720 fit
                                         WindowCase{1, 400, 40, 0, 640},
                                         // a frame that asks for 4:3 itself
                                         WindowCase{2, 480, 0, 0, 640, true}),
                         [](const testing::TestParamInfo<WindowCase>& info) {
                           return "Scale" + std::to_string(info.param.scale) + "Width" +
                                  std::to_string(info.param.frame_width) + "Rows" +
                                  std::to_string(info.param.logical_height) + "Margin" +
                                  std::to_string(info.param.margin_x) + "x" +
                                  std::to_string(info.param.margin_y);
                         });

// Filled: the largest picture of the frame's shape that fits, centred, the
// other side rounded to the nearest pixel.
TEST(Placement, FillingTakesTheLargestPictureOfItsShape) {
  struct Case {
    int window_width, window_height;
    LogicalSize size;
    Placement want;
  };
  const Case kCases[] = {
      {1366, 768, {720, 400, false}, {0, 0, 4, 1366, 759}},
      {1280, 1024, {720, 400, false}, {0, 0, 156, 1280, 711}},
      {1366, 768, {720, 540, true}, {0, 171, 0, 1024, 768}},
      {1920, 1080, {640, 480, true}, {0, 240, 0, 1440, 1080}},
      {1440, 800, {720, 400, false}, {0, 0, 0, 1440, 800}},
      {100, 50, {720, 400, false}, {0, 5, 0, 90, 50}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.window_width) + " x " + std::to_string(c.window_height));
    EXPECT_EQ(Placement::Filling(c.window_width, c.window_height, c.size), c.want);
  }
}

}  // namespace
}  // namespace sg
