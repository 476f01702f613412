#include "pc/vga/frame.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "output/png_image.h"
#include "pc/font.h"
#include "pc/vga/vga.h"
#include "temp_dir.h"

namespace sg {
namespace {

// Each cell takes two bytes from here, the character first and then its attribute.
constexpr uint32_t kText = 0xB8000;

TEST(Font, GlyphsAreInCodePage437Order) {
  const Font& font = Font::OfHeight(16);
  // One byte per scan line from the top, with bit 7 as the leftmost dot.
  auto lines = [&](uint8_t c) {
    auto g = font.Glyph(c);
    return std::vector<uint8_t>(g.begin(), g.end());
  };
  EXPECT_EQ(lines(0xDB), std::vector<uint8_t>(16, 0xFF));  // full block
  EXPECT_EQ(lines(0x20), std::vector<uint8_t>(16, 0x00));
  EXPECT_EQ(lines(0x01), (std::vector<uint8_t>{0x00, 0x00, 0x7E, 0x81, 0xA5, 0x81, 0x81, 0xBD, 0x99,
                                               0x81, 0x81, 0x7E, 0x00, 0x00, 0x00, 0x00}));
  // The VGA's own zero, with a dot in it (not a slash).
  EXPECT_EQ(lines(0x30), (std::vector<uint8_t>{0x00, 0x00, 0x38, 0x6C, 0xC6, 0xC6, 0xD6, 0xD6, 0xC6,
                                               0xC6, 0x6C, 0x38, 0x00, 0x00, 0x00, 0x00}));
  // Horizontal line: full rows and empty rows only; vertical line: one column.
  int full = 0;
  for (uint8_t v : lines(0xC4)) {
    EXPECT_TRUE(v == 0x00 || v == 0xFF);
    full += v == 0xFF;
  }
  EXPECT_GE(full, 1);
  // Equal rows mean an unbroken column, so stacked cells join into one line.
  for (uint8_t v : lines(0xB3)) EXPECT_EQ(v, lines(0xB3)[0]);
  // Half blocks: empty lines above full ones, and full above empty.
  for (uint8_t c : {uint8_t(0xDC), uint8_t(0xDF)}) {
    auto g = lines(c);
    bool lower = c == 0xDC;
    EXPECT_EQ(g.front(), lower ? 0x00 : 0xFF);
    EXPECT_EQ(g.back(), lower ? 0xFF : 0x00);
    for (std::size_t i = 1; i < g.size(); ++i) {
      EXPECT_TRUE(g[i] == 0x00 || g[i] == 0xFF);
      // Rows may only change in one direction. As the first and last rows differ, there is exactly
      // one step between empty and full.
      EXPECT_TRUE(lower ? g[i] >= g[i - 1] : g[i] <= g[i - 1]);
    }
  }
  // The small square sits inside its cell.
  auto square = lines(0xFE);
  EXPECT_EQ(square.front(), 0);
  EXPECT_EQ(square.back(), 0);
  EXPECT_NE(square[8], 0);

  const Font& small = Font::OfHeight(8);
  EXPECT_EQ(small.height(), 8);
  EXPECT_EQ(small.Glyph(0xDB)[7], 0xFF);
  EXPECT_EQ(small.Glyph(0xDC)[0], 0x00);
  EXPECT_EQ(small.Glyph(0xDC)[7], 0xFF);
  EXPECT_EQ(small.Glyph(0xC4)[7], 0x00);
}

struct FrameFixture : ::testing::Test {
  Memory memory;
  Vga vga{memory};
  Frame frame;

  FrameFixture() {
    // Every character and attribute somewhere on the first screens.
    for (uint32_t i = 0; i < 0x4000; ++i) {
      // Multiplying by 7 runs through all 256 characters in every 256 cells, and i / 256 shifts
      // each such block by one so that blocks differ. The loop fills 4000h cells, the same number
      // at which Expected wraps.
      memory.Write8(kText + i * 2, uint8_t(i * 7 + i / 256));
      // Bit 7 stays clear, so nothing blinks and Expected need not know the blink phase.
      memory.Write8(kText + i * 2 + 1, uint8_t((i * 13) & 0x7F));
    }
    SetCrtc(0x0A, 0x20);  // no cursor unless a test wants one
  }
  void SetCrtc(uint8_t index, uint8_t value) {
    vga.Write(0x3D4, index);
    vga.Write(0x3D5, value);
  }
  // One retrace: everything written so far is latched.
  void Retrace() {
    // The start of the retrace latches the start address and its end latches the row height. Each
    // pair also moves the blink phase on by one.
    vga.BeginRetrace();
    vga.EndRetrace();
  }
  uint8_t Pixel(int x, int y) const { return frame.pixels[std::size_t(y) * Frame::kWidth + x]; }

  // What the screen shows at (x, y): the row of a scan line counted from
  // Preset Row Scan, the glyph's dot or the repeated 8th dot.
  uint8_t Expected(int x, int y, int msl, int preset, uint16_t start) const {
    int v = y + preset;
    int row = v / (msl + 1), line = v % (msl + 1);
    // The mask wraps at 16384 cells: with start 16383 the second column already shows cell 0.
    uint32_t cell = (uint32_t(start) + uint32_t(row) * 80 + uint32_t(x / 9)) & 0x3FFF;
    uint8_t c = memory.Read8(kText + cell * 2), a = memory.Read8(kText + cell * 2 + 1);
    uint8_t glyph = line < 16 ? Font::OfHeight(16).Glyph(c)[std::size_t(line)] : 0;
    int dot = x % 9;
    // Cells are 9 dots wide but glyphs have 8. Only characters C0h to DFh repeat the eighth dot in
    // the ninth, which joins horizontal lines; for others the ninth dot is background.
    bool on = dot < 8 ? (glyph & (0x80 >> dot)) != 0 : c >= 0xC0 && c <= 0xDF && (glyph & 1);
    // Attribute colours become DAC indexes through this table: colour 6 gives 20, and 8 to 15 give
    // 56 to 63.
    const uint8_t palette[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    return palette[on ? a & 0x0F : (a >> 4) & 7];
  }
  void ExpectScreen(int msl, int preset, uint16_t start) {
    // Every wrong pixel is counted but only the first three are reported, since a shifted picture
    // could otherwise give up to 288000 messages.
    int wrong = 0;
    for (int y = 0; y < Frame::kHeight; ++y)
      for (int x = 0; x < Frame::kWidth; ++x)
        if (Pixel(x, y) != Expected(x, y, msl, preset, start) && ++wrong <= 3)
          ADD_FAILURE() << "pixel " << x << "," << y;
    EXPECT_EQ(wrong, 0);
  }
};

TEST_F(FrameFixture, RowHeightPresetRowScanAndStartAddress) {
  struct Case {
    int msl, preset;
    uint16_t start;
  };
  // Starts 16300 and 16383 make the picture run past the end of text memory and wrap. Preset 15
  // with msl 15 leaves only the last line of the first row at the top.
  const Case cases[] = {{15, 0, 0},   {15, 7, 80},   {15, 15, 8000}, {1, 0, 0},     {1, 1, 160},
                        {7, 3, 4000}, {3, 0, 16300}, {9, 9, 8000},   {15, 0, 16383}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "MSL " << c.msl << " PRS " << c.preset << " start " << c.start);
    SetCrtc(0x09, uint8_t(c.msl));
    SetCrtc(0x08, uint8_t(0xA0 | c.preset));  // bits 5-7 do not move the picture
    // The address is split over two registers: 16300 is 3FACh, so 3Fh goes here and ACh into the
    // next.
    SetCrtc(0x0C, uint8_t(c.start >> 8));
    SetCrtc(0x0D, uint8_t(c.start));
    Retrace();
    vga.ComposeFrame(frame);
    ExpectScreen(c.msl, c.preset, c.start);
  }
}

// The row scan counter has five bits: a Preset Row Scan beyond Maximum Scan
// Line counts on to 31, wraps to 0, and ends the row at Maximum Scan Line.
TEST_F(FrameFixture, TheRowScanCounterHasFiveBits) {
  for (uint32_t row = 0; row < 3; ++row)
    for (uint32_t column = 0; column < 80; ++column)
      memory.Write16(kText + (row * 80 + column) * 2, uint16_t(((row + 1) << 8) | 0xDB));
  SetCrtc(0x09, 15);
  SetCrtc(0x08, 20);
  SetCrtc(0x0C, 0);
  SetCrtc(0x0D, 0);
  Retrace();
  vga.ComposeFrame(frame);
  struct Line {
    int y;
    uint8_t colour;  // of the full block at its left, 0 where a glyph has no line
  };
  // Lines 20-31 of the top row (no glyph has them), its lines 0-15, then the
  // next rows from their line 0.
  for (Line l :
       {Line{0, 0}, Line{11, 0}, Line{12, 1}, Line{27, 1}, Line{28, 2}, Line{43, 2}, Line{44, 3}}) {
    EXPECT_EQ(Pixel(0, l.y), l.colour) << "scan line " << l.y;
  }
}

TEST_F(FrameFixture, ComposedOnlyFromLatchedValues) {
  Retrace();
  SetCrtc(0x09, 0x01);
  SetCrtc(0x0C, 0x1F);
  vga.ComposeFrame(frame);
  ExpectScreen(15, 0, 0);
  vga.BeginRetrace();  // the start address now, the row height at the end
  vga.ComposeFrame(frame);
  // The height is still 15 although 1 was written, because EndRetrace has not run. The start is
  // 1Fh in the high byte with 0 in the low one.
  ExpectScreen(15, 0, 0x1F00);
}

TEST_F(FrameFixture, BlinkingHidesTheForegroundHalfTheTime) {
  // The low byte is the character and the high byte the attribute. In 9Fh bit 7 is blink, the
  // background is 1 and the foreground 15, which is DAC index 63.
  memory.Write16(kText, 0x9FDB);  // full block, white on blue, blinking
  memory.Write16(kText + 2, 0x1FDB);
  struct Phase {
    int retraces;
    bool shown;
  };
  // The counts are totals since the start, so they must ascend. The foreground is shown for 16
  // retraces and hidden for the next 16.
  const Phase phases[] = {{0, true}, {15, true}, {16, false}, {31, false}, {32, true}};
  int done = 0;
  for (const auto& p : phases) {
    SCOPED_TRACE(p.retraces);
    for (; done < p.retraces; ++done) Retrace();
    vga.ComposeFrame(frame);
    EXPECT_EQ(Pixel(4, 4), p.shown ? 63 : 1);
    EXPECT_EQ(Pixel(9 + 4, 4), 63);  // not blinking
  }
  // With blinking off, bit 7 brightens the background instead.
  vga.Read(0x3DA);
  vga.Write(0x3C0, 0x30);
  vga.Write(0x3C0, 0x04);
  memory.Write16(kText, 0x9F20);
  vga.ComposeFrame(frame);
  // The cell is blank, so its background shows: colour 9 of attribute 9Fh, which is DAC index 57.
  EXPECT_EQ(Pixel(4, 4), 57);
}

TEST_F(FrameFixture, CursorDrawnOnItsScanLinesWhenEnabled) {
  memory.Write16(kText + (2 * 80 + 3) * 2, 0x1E20);  // yellow on blue, blank
  SetCrtc(0x0E, 0);
  SetCrtc(0x0F, 2 * 80 + 3);
  struct Case {
    uint8_t start, end;
    int retraces;  // blink phase
    bool drawn;
  };
  // The cursor changes every 8 retraces, twice as fast as blinking text. Start 2Dh has the disable
  // bit, bit 5, set, and a start line after the end line draws nothing.
  const Case cases[] = {
      {0x0D, 0x0E, 0, true},  {0x00, 0x0F, 0, true},  {0x0D, 0x0E, 8, false},
      {0x2D, 0x0E, 0, false}, {0x0E, 0x0D, 0, false}, {0x0D, 0x0E, 16, true},
  };
  int done = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << int(c.start) << "-" << int(c.end) << " after " << c.retraces);
    // Only the phase within 32 matters, so the table may go back: from phase 8 to phase 0 takes 24
    // more retraces.
    while (done % 32 != c.retraces) {
      Retrace();
      ++done;
    }
    SetCrtc(0x0A, c.start);
    SetCrtc(0x0B, c.end);
    vga.ComposeFrame(frame);
    int x0 = 3 * 9, y0 = 2 * 16;
    for (int line = 0; line < 16; ++line) {
      bool on = c.drawn && line >= (c.start & 0x1F) && line <= c.end;
      // The cursor fills all 9 dots, including the ninth, in the foreground colour: 14 becomes DAC
      // index 62.
      for (int x = 0; x < 9; ++x) ASSERT_EQ(Pixel(x0 + x, y0 + line), on ? 62 : 1) << line;
    }
  }
}

TEST_F(FrameFixture, TallPictureMatchesTheDisplayedFrame) {
  Retrace();
  vga.ComposeFrame(frame);
  // 25 rows of 80 two-byte cells. The pictures can only be equal because the fixture turns the
  // cursor off and no attribute has the blink bit.
  IndexedImage image = RenderTextRows(vga.text().subspan(0, 25 * 160));
  ASSERT_EQ(image.width, Frame::kWidth);
  ASSERT_EQ(image.height, Frame::kHeight);
  EXPECT_EQ(image.pixels, frame.pixels);
  EXPECT_EQ(image.palette, frame.dac);
  EXPECT_EQ(RenderTextRows(vga.text().subspan(0, 100 * 160)).height, 1600);
}

TEST(Png, FramesAndPicturesRoundTrip) {
  TempDir temp;
  const std::filesystem::path& dir = temp.path;
  Memory memory;
  Vga vga(memory);
  for (uint32_t i = 0; i < 2000; ++i) memory.Write16(kText + i * 2, uint16_t(0x1E00 | (i & 0xFF)));
  vga.Write(0x3C8, 1);
  vga.Write(0x3C9, 0x3F);  // entry 1 becomes red: 6 bits widen to FFh
  vga.Write(0x3C9, 0x01);
  vga.Write(0x3C9, 0x20);
  Frame frame;
  vga.ComposeFrame(frame);
  ASSERT_EQ(WritePng(dir / "frame.png", frame), "");
  PngImage back;
  ASSERT_EQ(ReadPng(dir / "frame.png", back), "");
  EXPECT_EQ(back.width, 720);
  EXPECT_EQ(back.height, 400);
  EXPECT_EQ(back.indexes, frame.pixels);
  ASSERT_EQ(back.palette.size(), 768u);
  EXPECT_EQ(back.palette[3], 0xFF);
  EXPECT_EQ(back.palette[4], 0x04);
  EXPECT_EQ(back.palette[5], 0x82);
  for (int y : {0, 17, 399})
    for (int x : {0, 100, 719}) EXPECT_EQ(back.rgb[std::size_t(y) * 720 + x], frame.Rgb(x, y));

  IndexedImage tall = RenderTextRows(vga.text().subspan(0, 60 * 160));
  ASSERT_EQ(WritePng(dir / "tall.png", tall), "");
  ASSERT_EQ(ReadPng(dir / "tall.png", back), "");
  EXPECT_EQ(back.height, 960);
  EXPECT_EQ(back.indexes, tall.pixels);

  // Text rows are written a band of 64 at a time, compressed on several
  // threads and joined: 200 rows are four bands, which decode to the
  // colours of the whole picture.
  std::vector<uint8_t> rows(200 * 160);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 37 + i / 160);
  IndexedImage whole = RenderTextRows(rows);
  ASSERT_EQ(WriteTextRowsPng(dir / "bands.png", rows), "");
  ASSERT_EQ(ReadPng(dir / "bands.png", back), "");
  EXPECT_EQ(back.palette.size(), 16u * 3);
  ASSERT_EQ(back.rgb.size(), whole.pixels.size());
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < whole.pixels.size(); ++i) {
    const uint8_t* c = &whole.palette[std::size_t(whole.pixels[i]) * 3];
    auto eight = [](uint8_t six) { return uint32_t((six << 2) | (six >> 4)); };
    wrong += back.rgb[i] != ((eight(c[0]) << 16) | (eight(c[1]) << 8) | eight(c[2]));
  }
  EXPECT_EQ(wrong, 0u);

  // Failures come back as messages.
  EXPECT_NE(WritePng(dir / "no" / "such" / "dir.png", frame), "");
  EXPECT_NE(ReadPng(dir / "missing.png", back), "");
  temp.Write("bad.png", "\x89PNG\r\n\x1a\nnot really");
  EXPECT_NE(ReadPng(dir / "bad.png", back), "");
  EXPECT_EQ(back.width, 0);
  EXPECT_NE(WritePng(dir / "empty.png", IndexedImage{}), "");
}

// The image data of a PNG file: its IDAT chunks' contents joined.
std::vector<uint8_t> ImageData(const std::filesystem::path& path) {
  const std::string bytes = Slurp(path);
  std::vector<uint8_t> file(bytes.begin(), bytes.end()), data;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    std::size_t size = std::size_t(file[at]) << 24 | std::size_t(file[at + 1]) << 16 |
                       std::size_t(file[at + 2]) << 8 | file[at + 3];
    if (at + 12 + size > file.size()) break;
    if (std::equal(file.begin() + std::ptrdiff_t(at + 4), file.begin() + std::ptrdiff_t(at + 8),
                   "IDAT"))
      data.insert(data.end(), file.begin() + std::ptrdiff_t(at + 8),
                  file.begin() + std::ptrdiff_t(at + 8 + size));
    at += 12 + size;
  }
  return data;
}

// Bands compressed apart join into one zlib stream: zlib itself inflates it
// whole, checking the Adler-32 at its end, to the rows as given. Rows repeat
// every 37, so that matches reach back into the band before.
TEST(Png, BandsJoinIntoOneZlibStreamWhoseChecksumHolds) {
  struct Case {
    const char* what;
    int height, band_height;
  };
  const Case cases[] = {
      {"one band, no thread", 50, 50},
      {"three bands, each on a thread", 150, 50},
      {"more bands than are in flight, each smaller than the window", 400, 9},
      {"bands larger than the window", 300, 120},
  };
  TempDir temp;
  const std::filesystem::path& dir = temp.path;
  constexpr int kWidth = 720;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> pixels(std::size_t(kWidth) * std::size_t(c.height));
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < kWidth; ++x)
        pixels[std::size_t(y) * kWidth + std::size_t(x)] =
            uint8_t((uint32_t(x) * 2654435761u + uint32_t(y % 37) * 40503u) >> 13);
    BandedPicture picture;
    picture.width = kWidth;
    picture.height = c.height;
    picture.band_height = c.band_height;
    picture.draw = [&](int first, int count, uint8_t* out, std::size_t stride) {
      for (int y = first; y < first + count; ++y, out += stride)
        std::memcpy(out, &pixels[std::size_t(y) * kWidth], kWidth);
    };
    ASSERT_EQ(WritePng(dir / "bands.png", picture), "");

    std::vector<uint8_t> rows;  // each after its filter byte, 0: none
    for (int y = 0; y < c.height; ++y) {
      rows.push_back(0);
      rows.insert(rows.end(), &pixels[std::size_t(y) * kWidth],
                  &pixels[std::size_t(y + 1) * kWidth]);
    }
    std::vector<uint8_t> data = ImageData(dir / "bands.png"), out(rows.size() + 1);
    z_stream z{};
    ASSERT_EQ(inflateInit(&z), Z_OK);
    z.next_in = data.data();
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    int status = inflate(&z, Z_FINISH);
    EXPECT_EQ(status, Z_STREAM_END) << (z.msg ? z.msg : "");
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the stream's end";
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    EXPECT_TRUE(out == rows) << out.size() << " bytes inflated, " << rows.size() << " written";
  }
}

}  // namespace
}  // namespace sg
