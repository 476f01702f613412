#include "output/thumbnail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/font.h"
#include "pc/vga/frame.h"
#include "pc/vga/vga.h"

namespace sg {
namespace {

// sRGB's transfer, as the standard gives it.
double Linear(double srgb8) {
  double c = srgb8 / 255;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
int Srgb8(double linear) {
  double c = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  return int(std::lround(c * 255));
}

// The lookup that turns light back into sRGB rounds as the standard's
// formula does, at every step across the range (the darkest steps are the
// narrowest).
TEST(Thumbnail, LightBackToSrgbAsTheFormulaRoundsIt) {
  for (int i = 0; i <= 1'000'000; ++i) {
    const double linear = i / 1'000'000.0;
    ASSERT_EQ(int(LinearToSrgb(linear)), Srgb8(linear)) << "at " << linear;
  }
  EXPECT_EQ(int(LinearToSrgb(-0.5)), 0);
  EXPECT_EQ(int(LinearToSrgb(1.5)), 255);
}

// A picture of two colours: 'A' light grey (AAh), '.' black.
IndexedImage TwoColours(int width, const std::string& pixels) {
  IndexedImage image;
  image.width = width;
  image.height = int(pixels.size()) / width;
  image.palette = DefaultDac();
  for (char p : pixels) image.pixels.push_back(p == 'A' ? 7 : 0);
  return image;
}

// Each pixel the mean of the area it covers, in linear light: for each, the
// share of grey under it, worked out by hand from the fixture.
TEST(Thumbnail, EachPixelIsTheMeanOfItsAreaInLinearLight) {
  struct Case {
    const char* what;
    int width;
    std::string pixels;
    int to_width, to_height;
    std::vector<double> grey;  // share of grey under each pixel
  };
  const Case kCases[] = {
      {"3 x 3 blocks, all grey and 3 of 9", 6, "AAAA..AAAA..AAAA..", 2, 1, {1.0, 3.0 / 9}},
      {"a pixel split between two", 5, "AA...", 2, 1, {2.0 / 2.5, 0.0}},
      {"half and half, across and down", 4, "A.A..A.A", 1, 1, {0.5}},
      {"thirds down, a pixel on two rows", 1, "AA.", 1, 2, {1.0, 1.0 / 3}},
      {"taller than the picture (4:3)", 2, "A.", 2, 2, {1.0, 0.0, 1.0, 0.0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    RgbImage out = ScaleDown(TwoColours(c.width, c.pixels), c.to_width, c.to_height);
    ASSERT_EQ(out.width, c.to_width);
    ASSERT_EQ(out.height, c.to_height);
    ASSERT_EQ(out.pixels.size(), c.grey.size() * 3);
    for (std::size_t i = 0; i < c.grey.size(); ++i)
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(int(out.pixels[i * 3 + std::size_t(k)]), Srgb8(c.grey[i] * Linear(0xAA)))
            << "pixel " << i;
  }
  // Half grey on black is 124 in linear light (85 were it averaged as sRGB).
  EXPECT_EQ(ScaleDown(TwoColours(2, "A."), 1, 1).pixels[0], 124);
}

// Text rows of cells alternating a grey background and black, a column a cell.
std::vector<uint8_t> Columns(int rows) {
  std::vector<uint8_t> cells;
  for (int i = 0; i < rows * 80; ++i) {
    cells.push_back(' ');
    cells.push_back(i % 2 == 0 ? 0x70 : 0x00);
  }
  return cells;
}

TEST(Thumbnail, TheFirstScreenScaledWithItsAspect) {
  struct Case {
    const char* what;
    int rows;
    VgaSettings settings;
    int width;
    int want_width, want_height;  // 0: refused
  };
  const VgaSettings nine{}, eight{.eight_dot_clock = true};
  const VgaSettings nine_4_3{.aspect_4_3 = true},
      eight_4_3{.eight_dot_clock = true, .aspect_4_3 = true};
  const Case kCases[] = {
      {"9 dots", 25, nine, 40, 40, 22},  // 400 / 720 of 40
      {"8 dots", 25, eight, 40, 40, 25},
      {"9 dots at 4:3", 25, nine_4_3, 40, 40, 30},
      {"8 dots at 4:3", 25, eight_4_3, 160, 160, 120},
      {"9 dots at 4:3, as wide as the picture", 25, nine_4_3, 720, 720, 540},
      {"a picture taller than a screen: its first 25 rows", 300, nine, 40, 40, 22},
      {"a picture shorter than a screen", 9, nine, 40, 40, 8},  // 144 / 720 of 40
      {"as wide as the picture", 25, eight, 640, 640, 400},
      {"wider than the picture", 25, nine, 721, 0, 0},
      {"wider than an 8-dot picture", 25, eight, 641, 0, 0},
      {"no width", 25, nine, 0, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string why;
    RgbImage out = Thumbnail(Columns(c.rows), c.width, c.settings, &why);
    EXPECT_EQ(out.width, c.want_width);
    EXPECT_EQ(out.height, c.want_height);
    if (c.want_width == 0) {
      std::string widest = c.settings.eight_dot_clock ? "640" : "720";
      EXPECT_EQ(why, c.width == 0 ? "a thumbnail is at least 1 dot wide"
                                  : std::to_string(c.width) + " dots is wider than the picture (" +
                                        widest + " dots)");
      continue;
    }
    EXPECT_EQ(why, "");
    // At 40 across, each pixel covers one grey cell and one black one.
    if (c.width == 40) {
      for (uint8_t p : out.pixels) ASSERT_EQ(p, 124);
    }
  }
  std::string why;
  EXPECT_EQ(Thumbnail({}, 40, nine, &why).width, 0);
  EXPECT_EQ(why, "the picture has no rows");
}

// Every character in every attribute, and a few rows of line graphics
// whose 8th dot is set: a screen of rows text rows.
std::vector<uint8_t> EveryCell(int rows) {
  std::vector<uint8_t> cells;
  for (int i = 0; i < rows * 80; ++i) {
    const bool graphics = (i / 80) % 5 == 4;
    cells.push_back(uint8_t(graphics ? 0xC0 + i % 32 : i * 7));
    cells.push_back(uint8_t(i * 13 + i / 80));
  }
  return cells;
}

// A thumbnail is worked out from the cells, not drawn: each of its pixels
// is the one the screen drawn and scaled down gives, whatever the dots of
// a cell, its 9th, its colours and the sizes (within a step of rounding).
TEST(Thumbnail, FromTheCellsAsFromTheScreenDrawn) {
  struct Case {
    const char* what;
    int rows;
    VgaSettings settings;
    int width;
  };
  const VgaSettings nine{}, eight{.eight_dot_clock = true};
  const Case kCases[] = {
      {"9 dots, 160 across (a cell two pixels)", 25, nine, 160},
      {"9 dots, 173 across (no cell like the next)", 25, nine, 173},
      {"8 dots", 25, eight, 160},
      {"as wide as the picture", 25, nine, 720},
      {"one pixel", 25, nine, 1},
      {"blink held off", 25, {.blink_held_off = true}, 200},
      {"at 4:3, taller than drawn", 25, {.aspect_4_3 = true}, 719},
      {"a picture shorter than a screen", 3, nine, 97},
      {"an Amiga's letters", 25, {.character_set = CharacterSet::Amiga()}, 160},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> rows = EveryCell(c.rows);
    const RgbImage cells = Thumbnail(rows, c.width, c.settings);
    ASSERT_GT(cells.width, 0);
    const RgbImage drawn = ScaleDown(RenderTextRows(rows, c.settings), cells.width, cells.height);
    ASSERT_EQ(drawn.pixels.size(), cells.pixels.size());
    int most = 0;
    for (std::size_t i = 0; i < cells.pixels.size(); ++i)
      most = std::max(most, std::abs(int(cells.pixels[i]) - int(drawn.pixels[i])));
    EXPECT_LE(most, 1);
  }
}

}  // namespace
}  // namespace sg
