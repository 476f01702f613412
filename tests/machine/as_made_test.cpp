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
      {"ASCII has flags", art + "\x1a" + Record(0x01, 1, 0), {false, true}, "iCE colours"},
      {"ANSiMation has flags",
       art + "\x1a" + Record(0x02, 1, 2),
       {false, false, Spacing::kEightDots},
       "8-dot letters"},
      {"BinaryText has flags", art + "\x1a" + Record(0x01, 5, 80), {false, true}, "iCE colours"},
      {"a RIP script's flags mean nothing", art + "\x1a" + Record(0x0B, 1, 3), {}, ""},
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
    const FileWishes got = FileWishes::OfBytes(Bytes(c.file));
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(got.Words(), c.words);
    EXPECT_EQ(got.any(), std::string(c.words) != "");
    dir.Write("ART.ANS", c.file);
    EXPECT_EQ(FileWishes::Of(dir.path / "ART.ANS"), c.want);
  }
  EXPECT_EQ(FileWishes::Of(dir.path / "GONE.ANS"), FileWishes{});
}

// A font's name in TInfoS as SAUCE's list spells it, to the letters loaded
// and to what the note says the file asks for.
TEST(FileWishes, FontOfItsSauceName) {
  auto page = [](uint16_t number) { return CharacterSet::OfCodePage(number).value(); };
  const CharacterSet amiga = CharacterSet::Amiga();
  struct FontCase {
    std::string tinfos;  // padded with NULs
    FontWish want;
    const char* words;
    uint8_t data_type = 1;
    std::string title = "Sunrise";
  };
  const FontCase kFonts[] = {
      {"IBM VGA", {}, ""},
      {"IBM VGA 437", {}, ""},
      {"", {}, ""},
      {"Custom", {}, ""},
      {"IBM VGA 999", {}, ""},
      {"IBM VGA 850", {.letters = page(850)}, "code page 850 letters"},
      {"IBM VGA 866", {.letters = page(866)}, "code page 866 letters"},
      {"IBM VGA 720", {.code_page = "720"}, "code page 720 letters"},
      {"IBM VGA 864", {.code_page = "864"}, "code page 864 letters"},
      {"IBM VGA MIK", {.code_page = "MIK"}, "code page MIK letters"},
      {"IBM EGA", {.cell = "EGA"}, "EGA letters"},
      {"IBM EGA43", {.cell = "EGA43"}, "EGA43 letters"},
      {"IBM VGA50", {.cell = "VGA50"}, "VGA50 letters"},
      {"IBM VGA25G", {.cell = "VGA25G"}, "VGA25G letters"},
      {"IBM EGA 850",
       {.letters = page(850), .cell = "EGA"},
       "code page 850 letters and EGA letters"},
      {"IBM VGA50 KAM",
       {.cell = "VGA50", .code_page = "KAM"},
       "VGA50 letters and code page KAM letters"},
      {"Amiga Topaz 1", {.letters = amiga}, "an Amiga font (a Topaz look-alike)"},
      {"Amiga Topaz 1+", {.letters = amiga}, "an Amiga font (a Topaz look-alike)"},
      {"Amiga Topaz 2", {.letters = amiga}, "an Amiga font (a Topaz look-alike)"},
      {"Amiga Topaz 2+", {.letters = amiga}, "an Amiga font (a Topaz look-alike)"},
      {"Amiga P0T-NOoDLE", {.letters = amiga}, "an Amiga font (a Topaz look-alike)"},
      {"Amiga MicroKnight", {.letters = amiga}, "an Amiga font (a Topaz look-alike)"},
      {"Amiga MicroKnight+", {.letters = amiga}, "an Amiga font (a Topaz look-alike)"},
      {"Amiga mOsOul", {.letters = amiga}, "an Amiga font (a Topaz look-alike)"},
      {"Amiga Topaz 3", {}, ""},
      {"C64 PETSCII shifted", {.computer = "PETSCII"}, "PETSCII letters"},
      {"C64 PETSCII unshifted", {.computer = "PETSCII"}, "PETSCII letters"},
      {"Atari ATASCII", {.computer = "ATASCII"}, "ATASCII letters"},
      // Spelt otherwise, padded with blanks, a NUL before the rest.
      {"amiga topaz 2+", {.letters = amiga}, "an Amiga font (a Topaz look-alike)"},
      {"ibm vga 850", {.letters = page(850)}, "code page 850 letters"},
      {"IBM VGA 850           ", {.letters = page(850)}, "code page 850 letters"},
      {std::string("Amiga Topaz 2+\0\x01garbage", 23),
       {.letters = amiga},
       "an Amiga font (a Topaz look-alike)"},
      {"IBM  VGA", {}, ""},
      {" IBM VGA 850", {}, ""},
      // Named by BinaryText too; not by a bitmap, nor by a damaged record.
      {"Amiga Topaz 2+", {.letters = amiga}, "an Amiga font (a Topaz look-alike)", 5},
      {"Amiga Topaz 2+", {}, "", 2},
      {"Amiga Topaz 2+", {}, "", 1, "Sun\x1b[0mrise"},
  };
  for (const auto& c : kFonts) {
    SCOPED_TRACE("\"" + c.tinfos + "\"");
    FileWishes wishes = FileWishes::OfBytes(
        Bytes("AB\r\n\x1a" + SauceRecordBytes(0x00, c.data_type, 1, c.title, c.tinfos)));
    EXPECT_EQ(wishes.font, c.want);
    EXPECT_EQ(wishes.Words(), c.words);
    EXPECT_EQ(wishes.Settings().character_set, c.want.letters);
    EXPECT_EQ(wishes.Settings().eight_dot_clock, c.want.letters == amiga)
        << "Amiga letters: 8 dots";
  }
  // Every code page the machine has letters of.
  for (uint16_t number :
       {737, 775, 819, 850, 852, 855, 857, 858, 860, 861, 862, 863, 865, 866, 869, 872})
    EXPECT_EQ(FontWishOf("IBM VGA " + std::to_string(number)).letters, page(number)) << number;
}

// The note on standard error and the title's words, as made and not: what
// no setting shows is named apart, also with --as-made.
TEST(FileWishes, NotesAndTitlesNameWhatIsNotShown) {
  const FontWish ega_850{.letters = CharacterSet::OfCodePage(850).value(), .cell = "EGA"};
  struct NoteCase {
    FileWishes wishes;
    const char* note;          // without --as-made, after "X.ANS "
    const char* note_as_made;  // with it
    const char* title;         // without
    const char* title_as_made;
  };
  const NoteCase kNotes[] = {
      {{}, "", "", "", ""},
      {{false, true, Spacing::kEightDots},
       "has iCE colours and 8-dot letters; --as-made shows it as made",
       "",
       "not as made: iCE, 8 dots",
       "iCE, 8 dots"},
      {{.font = {.letters = CharacterSet::Amiga()}},
       "has an Amiga font (a Topaz look-alike); --as-made shows it as made",
       "",
       "not as made: Amiga font (a Topaz look-alike)",
       "Amiga font (a Topaz look-alike)"},
      {{.font = {.cell = "EGA"}},
       "has EGA letters, which are not shown as made",
       "has EGA letters, which are not shown as made",
       "not as made: EGA letters",
       "not as made: EGA letters"},
      {{.ice_colours = true, .font = ega_850},
       "has iCE colours, code page 850 letters and EGA letters; --as-made shows it as made but "
       "for its EGA letters",
       "has EGA letters, which are not shown as made",
       "not as made: iCE, code page 850, EGA letters",
       "iCE, code page 850, not as made: EGA letters"},
  };
  for (const auto& c : kNotes) {
    SCOPED_TRACE(c.title);
    auto note = [](const char* words) { return *words ? std::string("X.ANS ") + words : ""; };
    EXPECT_EQ(NotAsMadeNote("X.ANS", c.wishes, false), note(c.note));
    EXPECT_EQ(NotAsMadeNote("X.ANS", c.wishes, true), note(c.note_as_made));
    EXPECT_EQ(c.wishes.Brief(false), c.title);
    EXPECT_EQ(c.wishes.Brief(true), c.title_as_made);
    EXPECT_EQ(c.wishes.any(), *c.title != 0);
  }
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
