// The settings of the machine that show a file as made: what a file asks for
// (its SAUCE flags and line ends), and a VGA whose settings change only while
// the screen is dark.
#include "art/as_made.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "art/file_wishes.h"
#include "art/sauce.h"
#include "dos_calls.h"
#include "machine.h"
#include "output/png_image.h"
#include "sauce_record.h"
#include "temp_dir.h"

namespace sg {
namespace {

namespace fs = std::filesystem;
using Spacing = SauceFlags::Spacing;
using Aspect = SauceFlags::Aspect;

std::string Record(uint8_t tflags, uint8_t data_type = 1, uint8_t file_type = 1,
                   std::string title = "Sunrise") {
  return SauceRecordBytes(tflags, data_type, file_type, std::move(title));
}

std::vector<uint8_t> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

struct WishCase {
  const char* name;
  std::string file;
  FileWishes want;
  const char* words;
};

TEST(FileWishes, FromSauceFlagsAndLineEnds) {
  const std::string art = "\x1b[5;44mAB\r\nCD";
  const WishCase kCases[] = {
      {"iCE, 8 dots, legacy aspect",
       art + "\x1a" + Record(0x01 | 0x02 | 0x08),
       {false, true, Spacing::kEightDots, Aspect::kLegacy},
       "iCE colours, 8-dot letters and a 4:3 aspect"},
      {"iCE, 9 dots, square",
       art + "\x1a" + Record(0x01 | 0x04 | 0x10),
       {false, true, Spacing::kNineDots, Aspect::kSquare},
       "iCE colours"},
      {"no flags", art + "\x1a" + Record(0x00), {}, ""},
      {"8 dots alone",
       art + "\x1a" + Record(0x02),
       {false, false, Spacing::kEightDots},
       "8-dot letters"},
      {"spacing 11 is no spacing", art + "\x1a" + Record(0x06), {}, ""},
      {"ASCII and BinaryText have flags",
       art + "\x1a" + Record(0x01, 5, 80),
       {false, true},
       "iCE colours"},
      {"a bitmap's flags mean nothing", art + "\x1a" + Record(0x0B, 2, 0), {}, ""},
      {"damaged record: control bytes in its title",
       art + "\x1a" + Record(0x0B, 1, 1, "Sun\x1b[0mrise"),
       {},
       ""},
      {"a record without ^Z still counts", art + Record(0x01), {false, true}, "iCE colours"},
      {"LF only", "AB\nCD\n", {true}, "Unix line ends"},
      {"LF only, with its record",
       "AB\nCD\x1a" + Record(0x01),
       {true, true},
       "Unix line ends and iCE colours"},
      {"CR LF", "AB\r\nCD\r\n", {}, ""},
      {"mixed", "AB\r\nCD\nEF", {}, ""},
      {"a CR anywhere in the text", "AB\nCD\nE\rF", {}, ""},
      {"LF only after the ^Z", "ABCD\x1a\n\n", {}, ""},
      {"a CR after the ^Z does not count", "AB\nCD\x1a\r\n", {true}, "Unix line ends"},
      {"no line ends", "ABCD", {}, ""},
      {"empty file", "", {}, ""},
  };
  TempDir dir;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileWishes::OfBytes(Bytes(c.file)), c.want);
    dir.Write("ART.ANS", c.file);
    EXPECT_EQ(FileWishes::Of(dir.path / "ART.ANS"), c.want);
    EXPECT_EQ(c.want.Words(), c.words);
    EXPECT_EQ(c.want.any(), std::string(c.words) != "");
  }
  EXPECT_EQ(FileWishes::Of(dir.path / "GONE.ANS"), FileWishes{});
}

// The wishes are those of the file the DOS opened, even when its name
// leads to another file by the time they are read, and what the program
// reads is that same file.
TEST(AsMade, WishesAreThoseOfTheFileTheDosHolds) {
  TempDir dir;
  const std::string held = "AB\nCD\x1a" + Record(0x01);  // Unix line ends, iCE
  dir.Write("ART.ANS", held);
  dir.Write("OTHER.ANS", "AB\r\nCD\x1a" + Record(0x02));  // 8 dots
  // Puts the other file in the opened one's place before AsMade hears of the open.
  struct Swapper : ChainedObserver {
    std::filesystem::path from, to;
    void OnFileOpened(Machine& m, const DosOpenRecord& record,
                      const std::filesystem::path& host) override {
      std::filesystem::rename(from, to);
      ChainedObserver::OnFileOpened(m, record, host);
    }
  } swapper;
  swapper.from = dir.path / "OTHER.ANS";
  swapper.to = dir.path / "ART.ANS";
  DosCalls dos(dir.path);
  AsMade as_made(true);
  as_made.Attach(dos.m);
  swapper.Attach(dos.m);
  uint16_t handle = dos.Open("ART.ANS");
  EXPECT_EQ(as_made.last(), (FileWishes{true, true}));
  EXPECT_EQ(dos.Read(handle, 200), "AB\r\nCD\x1a" + Record(0x01)) << "served as CR LF";
  dos.m.SetObserver(nullptr);
}

// A file's text is read once for its line ends: for its serving and its
// wishes at one open, and for a second open while it stays as it was (the
// viewer opens a file again for its size); one changed since is read again.
TEST(AsMade, AFileIsReadForItsLineEndsOnce) {
  const std::string text = "AB\nCD\n" + std::string(100000, 'x');
  std::string with_cr = text;
  with_cr[2] = '\r';
  for (bool follow : {true, false}) {
    SCOPED_TRACE(follow ? "served as made" : "watched");
    TempDir dir;
    dir.Write("ART.ANS", text);
    DosCalls dos(dir.path);
    AsMade as_made(follow);
    as_made.Attach(dos.m);
    uint16_t h = dos.Open("ART.ANS");
    EXPECT_EQ(as_made.last(), FileWishes{true});
    EXPECT_EQ(dos.Read(h, 5), follow ? "AB\r\nC" : "AB\nCD");
    EXPECT_EQ(dos.m.dos().line_end_bytes_read(), text.size());
    dos.Call(0x3E00, h);
    // Changed at once, in place and to the same size: its times may not have
    // moved on, and it is read again all the same.
    dir.Write("ART.ANS", with_cr);
    h = dos.Open("ART.ANS");
    EXPECT_EQ(as_made.last(), FileWishes{});
    EXPECT_EQ(dos.Read(h, 5), "AB\rCD");
    dos.Call(0x3E00, h);
  }

  // A file that has long been as it is: a second open reads nothing more.
  const fs::path corpus_file = fs::path(SG_CORPUS_DIR) / "MON7.ANS";
  if (!fs::is_regular_file(corpus_file)) GTEST_SKIP() << "no " << corpus_file;
  DosCalls corpus(SG_CORPUS_DIR);
  AsMade watching(false);
  watching.Attach(corpus.m);
  corpus.m.dos().SetServeUnixLineEnds(true);
  corpus.Call(0x3E00, corpus.Open("MON7.ANS"));
  const uint64_t once = corpus.m.dos().line_end_bytes_read();
  EXPECT_GT(once, 0u);
  EXPECT_TRUE(watching.last().unix_line_ends);
  corpus.Call(0x3E00, corpus.Open("MON7.ANS"));
  EXPECT_EQ(corpus.m.dos().line_end_bytes_read(), once);
  EXPECT_TRUE(watching.last().unix_line_ends);
}

// The screen: a blinking cell, or nothing at all.
struct Screen {
  Memory memory;
  Vga vga{memory};
  static constexpr uint32_t kText = Vga::kTextBase;
  void Show() { memory.Write16(kText + 2 * 81, 0x9F41); }  // 'A', white on blue, blinking
  void Clear() {
    for (uint32_t i = 0; i < 4000; i += 2) memory.Write16(kText + i, 0x0000);
  }
  void Retrace() {
    vga.BeginRetrace();
    vga.EndRetrace();
  }
};

TEST(VgaSettings, ChangeOnlyWhileTheScreenIsDark) {
  const VgaSettings ice{.blink_held_off = true, .eight_dot_clock = true};
  Screen s;
  s.Show();
  s.vga.SetSettingsWhenDark(ice);
  s.Retrace();
  EXPECT_EQ(s.vga.settings(), VgaSettings{}) << "a picture is shown";
  EXPECT_TRUE(s.vga.settings_pending());
  s.Clear();
  EXPECT_EQ(s.vga.settings(), VgaSettings{}) << "only at the end of a frame";
  s.Retrace();
  EXPECT_EQ(s.vga.settings(), ice);
  EXPECT_FALSE(s.vga.settings_pending());

  // Dark now: taken at once.
  s.vga.SetSettingsWhenDark({});
  EXPECT_EQ(s.vga.settings(), VgaSettings{});

  // A palette all black is dark too, whatever text memory holds.
  s.Show();
  for (auto& e : s.vga.dac().entries()) e = 0;
  s.vga.SetSettingsWhenDark(ice);
  EXPECT_EQ(s.vga.settings(), ice);

  // A mode set shows no file: back to the PC of the day.
  s.vga.ResetForMode3();
  EXPECT_EQ(s.vga.settings(), VgaSettings{});
}

// What a frame shows of a blinking cell in both phases of the blink, and
// how wide it is, under each setting.
TEST(VgaSettings, FramesOfEachSetting) {
  struct FrameCase {
    const char* name;
    VgaSettings settings;
    int width;
    uint8_t background;  // DAC index of the cell's background
    bool foreground_hidden_half_the_time;
  };
  const FrameCase kCases[] = {
      {"the PC of the day", {}, 720, 1, true},
      {"iCE colours", {.blink_held_off = true}, 720, 57, false},
      {"8-dot characters", {.eight_dot_clock = true}, 640, 1, true},
      {"both, 4:3", {true, true, true}, 640, 57, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Screen s;
    s.Show();
    s.vga.SetSettings(c.settings);
    int cell = c.width / 80;
    std::vector<bool> hidden;
    for (int phase = 0; phase < 2; ++phase) {
      Frame f;
      s.vga.ComposeFrame(f);
      ASSERT_EQ(f.width, c.width);
      ASSERT_EQ(f.pixels.size(), size_t(c.width) * Frame::kHeight);
      EXPECT_EQ(f.aspect_4_3, c.settings.aspect_4_3);
      auto at = [&](int x, int y) { return f.pixels[size_t(y) * size_t(f.width) + size_t(x)]; };
      // 'A' has no dot in its top scan line, and its 2nd in its 8th.
      EXPECT_EQ(at(cell + 0, 16), c.background);
      hidden.push_back(at(cell + 1, 16 + 7) == c.background);
      for (int i = 0; i < 16; ++i) s.Retrace();
    }
    EXPECT_EQ(hidden[0] != hidden[1], c.foreground_hidden_half_the_time);
    EXPECT_FALSE(hidden[0] && hidden[1]);
  }
}

// A PNG of text rows is drawn as the frame is.
TEST(VgaSettings, TextRowsDrawnAsTheFrame) {
  for (VgaSettings settings : {VgaSettings{}, VgaSettings{.blink_held_off = true},
                               VgaSettings{.eight_dot_clock = true}, VgaSettings{true, true}}) {
    SCOPED_TRACE(testing::Message() << settings.blink_held_off << settings.eight_dot_clock);
    Screen s;
    for (uint32_t i = 0; i < 25 * 80; ++i)
      s.memory.Write16(Screen::kText + i * 2, uint16_t(((i * 37) & 0xFF00) | ((i * 13) & 0xFF)));
    s.vga.SetSettings(settings);
    Frame f;
    s.vga.ComposeFrame(f);
    const auto rows = s.vga.text().subspan(0, 25 * 160);
    IndexedImage image = RenderTextRows(rows, settings);
    ASSERT_EQ(image.width, f.width);
    EXPECT_EQ(image.pixels, f.pixels);
    // The PNG's own drawing, 4 bits a pixel.
    TempDir dir;
    ASSERT_EQ(WriteTextRowsPng(dir.path / "rows.png", rows, {}, 1, settings), "");
    PngImage png;
    ASSERT_EQ(ReadPng(dir.path / "rows.png", png), "");
    ASSERT_EQ(png.width, f.width);
    ASSERT_EQ(png.rgb.size(), f.pixels.size());
    int wrong = 0;
    for (int y = 0; y < Frame::kHeight; ++y)
      for (int x = 0; x < f.width; ++x)
        wrong += png.rgb[size_t(y) * size_t(f.width) + size_t(x)] != f.Rgb(x, y);
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
}  // namespace sg
