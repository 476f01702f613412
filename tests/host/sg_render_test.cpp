#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "dos/dos_names.h"
#include "make_archive.h"
#include "output/png_image.h"
#include "pc/font.h"
#include "pc/vga/frame.h"
#include "pc/vga/vga.h"
#include "sauce_record.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using sg::Slurp;

const fs::path kSgRender = fs::path(SG_BINARY_DIR) / "host" / "sg-render";
const fs::path kSg = fs::path(SG_BINARY_DIR) / "host" / "sg";

// sg-render (or another of ours) run to its end with these arguments.
sg::Ended RunSgRender(std::vector<std::string> args, const fs::path& program = kSgRender) {
  args.insert(args.begin(), program.string());
  return sg::RunToEnd(args);
}

// sg-render alone on one processor, the first the test may run on.
sg::Child StartOnOneProcessor(std::vector<std::string> args) {
  args.insert(args.begin(), kSgRender.string());
  return sg::Child(args, {.one_processor = true});
}

sg::Ended RunSgRenderOnOneProcessor(const std::vector<std::string>& args) {
  return StartOnOneProcessor(args).Wait();
}

// 0xRRGGBB of each DAC entry, the 6-bit components widened as the PNG has them.
std::array<uint32_t, 256> Rgb(const std::array<uint8_t, 768>& dac) {
  std::array<uint32_t, 256> rgb{};
  // The top two bits are repeated at the bottom so that full intensity stays full: 3Fh gives FCh |
  // 3 = FFh, and 2Ah gives A8h | 2 = AAh.
  auto eight = [](uint8_t six) { return uint32_t((six << 2) | (six >> 4)); };
  for (size_t i = 0; i < 256; ++i)
    rgb[i] = (eight(dac[i * 3]) << 16) | (eight(dac[i * 3 + 1]) << 8) | eight(dac[i * 3 + 2]);
  return rgb;
}

// The 80 characters of a row without their attributes. The row must lie within `bin`, as nothing
// is checked here; callers compare the size first.
std::string RowText(const std::string& bin, size_t row) {
  std::string s;
  for (size_t x = 0; x < 80; ++x) s.push_back(bin[row * 160 + x * 2]);
  return s;
}

// The status row: "  ANSi:" and the name, in 1Fh, as far as its first row goes.
bool IsStatusRow(const std::string& bin, size_t row, const std::string& name) {
  // "  ANSi:" takes 7 columns, so at most 73 characters of a name are compared and a longer one is
  // cut at the edge of the row.
  std::string want = ("  ANSi:" + name).substr(0, 80);
  if (RowText(bin, row).compare(0, want.size(), want) != 0) return false;
  // All 80 cells must have the attribute, also those after the text, so a picture row that merely
  // begins with the same words does not pass.
  for (size_t x = 0; x < 80; ++x)
    if (uint8_t(bin[row * 160 + x * 2 + 1]) != 0x1F) return false;
  return true;
}

TEST(SgRender, EveryCorpusFileEndsWithItsStatusRow) {
  const char* env = std::getenv("SG_CORPUS_DIR");  // another corpus than the build's
  const fs::path corpus(env != nullptr && *env != 0 ? env : SG_CORPUS_DIR);
  if (!fs::is_directory(corpus))
    GTEST_SKIP() << "no corpus at " << corpus << " (SG_CORPUS_DIR, in the environment or to cmake)";
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (entry.is_regular_file() && (ext == ".ans" || ext == ".asc")) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());

  sg::TempDir out;
  std::vector<sg::Ended> outcomes(files.size()), png_outcomes(files.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < std::max(2u, std::thread::hardware_concurrency()); ++w)
    workers.emplace_back([&] {
      for (size_t i; (i = next++) < files.size();) {
        fs::path bin = out.path / (std::to_string(i) + ".bin");
        outcomes[i] = RunSgRender({files[i].string(), "-o", bin.string()});
        fs::path png = out.path / (std::to_string(i) + ".png");
        png_outcomes[i] = RunSgRender({files[i].string(), "-o", png.string()});
        fs::remove(png);
      }
    });
  for (std::thread& t : workers) t.join();

  for (size_t i = 0; i < files.size(); ++i) {
    // The status row names the file as the viewer's directory search does.
    std::optional<sg::DosEntry> entry = sg::dos_names::Lookup(corpus, files[i].filename().string());
    ASSERT_TRUE(entry.has_value()) << files[i];
    const std::string name = entry->dos_name;
    SCOPED_TRACE(files[i].filename().string() + " as " + name);
    // Nothing on standard error but what the file asks for.
    const std::string note = "sg-render: " + files[i].filename().string() + " has ";
    auto only_the_note = [&](const std::string& err) {
      return err.empty() ||
             (err.starts_with(note) && std::count(err.begin(), err.end(), '\n') == 1 &&
              (err.find("; --as-made shows it as made") != std::string::npos ||
               err.ends_with(", which are not shown as made\n")));
    };
    ASSERT_EQ(outcomes[i].code, 0) << outcomes[i].err;
    EXPECT_TRUE(only_the_note(outcomes[i].err)) << outcomes[i].err;
    EXPECT_EQ(png_outcomes[i].code, 0) << png_outcomes[i].err;
    EXPECT_EQ(png_outcomes[i].err, outcomes[i].err);
    std::string bin = Slurp(out.path / (std::to_string(i) + ".bin"));
    ASSERT_EQ(bin.size() % 160, 0u);
    size_t rows = bin.size() / 160;
    ASSERT_GE(rows, 25u);
    size_t status = rows;
    for (size_t y = rows; y-- > 24;)
      if (IsStatusRow(bin, y, name)) {
        status = y;
        break;
      }
    ASSERT_LT(status, rows) << "no status row";
    // The size shows that the file itself was read; the rows below the
    // status row are the picture's own, as many as "Lines:" counted.
    std::string text = RowText(bin, status);
    size_t size_at = text.find(" - Size:");
    size_t lines_at = text.find("kb - Lines:");
    ASSERT_NE(lines_at, std::string::npos);
    EXPECT_EQ(std::stol(text.substr(size_at + 8, lines_at - size_at - 8)),
              long(fs::file_size(files[i]) / 1024));
    long lines = std::stol(text.substr(lines_at + 11, 5));
    EXPECT_EQ(long(rows), std::max(lines, long(status) + 1));
  }
}

TEST(SgRender, ErrorsGiveOneLineAndTheirExitCode) {
  sg::TempDir dir;
  std::ofstream(dir.path / "ok.ans") << "hello";
  const std::string ok = (dir.path / "ok.ans").string();
  const std::string bin = (dir.path / "x.bin").string();
  ASSERT_EQ(::mkfifo((dir.path / "fifo.ans").c_str(), 0600), 0);
  fs::create_symlink("loop.ans", dir.path / "loop.ans");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string says;
  };
  const Case cases[] = {
      {{(dir.path / "missing.ans").string(), "-o", bin}, 1, "missing.ans: no such file"},
      {{dir.path.string(), "-o", bin}, 1, ": a folder, not a file"},
      {{(dir.path / "fifo.ans").string(), "-o", bin}, 1, ": a FIFO, not a regular file"},
      {{"/dev/zero", "-o", bin}, 1, "/dev/zero: a device, not a regular file"},
      {{(dir.path / "loop.ans").string(), "-o", bin}, 1, ": a loop of symbolic links"},
      {{ok, "-o", (dir.path / "no" / "dir" / "x.bin").string()}, 73, "cannot write"},
      {{ok, "-o", (dir.path / "x.txt").string()}, 64, "unknown output format"},
      {{"--ems-pages=abc", ok, "-o", bin}, 64, "--ems-pages: abc is not a number from 1 to 65535"},
      {{"--ems-pages=", ok, "-o", bin}, 64, "--ems-pages: \"\" is not a number from 1 to 65535"},
      {{"--count", "256", ok, "-o", bin}, 64, "--count: 256 is not a number from 0 to 255"},
      {{"--index=-1", ok, "-o", bin}, 64, "--index: -1 is not a number from 0 to 32767"},
      {{"--bogus", ok, "-o", bin}, 64, "--bogus"},
      {{ok, "15", "x", "-o", bin}, 64, "\"x\" is a third"},
      {{"-o", bin}, 64, "no FILE"},
      {{ok}, 64, "-o is required"},
      {{"-o", bin, ok, "-o" + bin}, 64, "-o is given twice; a run takes one"},
      // -$1F unquoted, as a shell leaves it.
      {{ok, "-F", "-o", bin}, 64, "\"-F\" as the ATTRIBUTE would be taken for 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    sg::Ended o = RunSgRender(c.args);
    EXPECT_EQ(o.code, c.code);
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  }
}

// A link to a /proc file, which says it is empty and which no seek sizes:
// rendered as long as its reads give it.
TEST(SgRender, AProcFileIsRenderedAsItsReadsGiveIt) {
  sg::TempDir dir;
  fs::create_symlink("/proc/self/status", dir.path / "ST.ANS");
  const fs::path bin = dir.path / "x.bin";
  sg::Ended o = RunSgRender({(dir.path / "ST.ANS").string(), "-o", bin.string()});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(RowText(Slurp(bin), 0).substr(0, 15), "Name:\tsg-render");
}

// A file it may not read: one line naming it, exit 1, nothing written. Run
// as nobody when the tests run as root, who may read everything.
TEST(SgRender, AFileThatCannotBeReadSaysSo) {
  sg::TempDir dir;
  fs::permissions(dir.path, fs::perms::all);
  const fs::path art = dir.path / "SECRET.ANS";
  std::ofstream(art) << "hidden";
  fs::permissions(art, fs::perms::none);
  const fs::path bin = dir.path / "x.bin";
  sg::Ended ended =
      sg::RunToEnd({kSgRender.string(), art.string(), "-o", bin.string()}, {.as_nobody = true});
  ASSERT_EQ(ended.signal, 0);
  EXPECT_EQ(ended.code, 1) << ended.err;
  EXPECT_EQ(ended.err, "sg-render: cannot read " + art.string() + ": permission denied\n");
  EXPECT_FALSE(fs::exists(bin));
}

// Arguments that are not its options are the file and the attribute, as
// the viewer takes them, also where they begin with "-"; "--" ends the
// options.
TEST(SgRender, ArgumentsThatLookLikeOptionsAreTheFileAndTheAttribute) {
  sg::TempDir dir;
  std::ofstream(dir.path / "A.ANS", std::ios::binary) << "A";
  const std::string a = (dir.path / "A.ANS").string(), bin = (dir.path / "x.bin").string();
  struct Case {
    std::vector<std::string> args;
    std::string first_cell;
  };
  const Case cases[] = {
      {{a, "-$1F", "-o", bin}, "A\xe1"},  // -31: its low 8 bits
      {{"-o", bin, a, "-1"}, std::string("A\xff", 2)},
      {{"-o", bin, "--", a, "-$1E"}, "A\xe2"},
      {{"-o", bin, "--", a, "-F"}, std::string("A\0", 2)},  // after --, a word is as it is
      {{a, "-$1D", "-o" + bin}, "A\xe3"},  // -o with its value joined on, as getopt reads it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    sg::Ended o = RunSgRender(c.args);
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(Slurp(bin).substr(0, 2), c.first_cell);
  }
}

TEST(SgRender, VersionAndHelp) {
  for (const char* flag : {"--version", "-V"}) {
    SCOPED_TRACE(flag);
    sg::Ended version = RunSgRender({flag});
    ASSERT_EQ(version.code, 0);
    EXPECT_TRUE(version.out.starts_with("sg-render 1.30\n")) << version.out;
    EXPECT_NE(version.out.find("CC BY-SA 4.0"), std::string::npos) << version.out;
    EXPECT_NE(version.out.find("SIL Open Font License 1.1"), std::string::npos) << version.out;
  }
  sg::Ended help = RunSgRender({"-h"});
  ASSERT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("73"), std::string::npos) << "the exit codes";
}

TEST(SgRender, BinaryTextHoldsThePictureAndTheStatusRowOfTheList) {
  sg::TempDir dir;
  std::ofstream(dir.path / "two.ans", std::ios::binary) << "\x1b[1;31mA\r\nB";
  const fs::path bin = dir.path / "two.bin";
  sg::Ended o =
      RunSgRender({(dir.path / "two.ans").string(), "--index=2", "--count=5", "-o", bin.string()});
  ASSERT_EQ(o.code, 0) << o.err;
  std::string b = Slurp(bin);
  ASSERT_EQ(b.size(), 25u * 160);
  EXPECT_EQ(b.substr(0, 2), "A\x0c");
  EXPECT_EQ(b.substr(160, 2), "B\x0c");
  EXPECT_EQ(b.substr(2, 2), std::string("\0\x07", 2));  // blank cells
  EXPECT_EQ(RowText(b, 24).substr(0, 27), "  ANSi:TWO.ANS       - Size");
  EXPECT_EQ(RowText(b, 24).substr(63, 7), "  2/  5");

  // The attribute argument is read as the viewer reads its second argument.
  o = RunSgRender({(dir.path / "two.ans").string(), "$1E", "-o", bin.string()});
  ASSERT_EQ(o.code, 0) << o.err;
  b = Slurp(bin);
  EXPECT_EQ(b.substr(0, 2), "A\x1c");  // bold red on the default's blue
  EXPECT_EQ(b.substr(2, 2), std::string("\0\x1e", 2));
}

// A picture that reaches the end of the pages: the status row on their last
// row is written out too, as the last row.
TEST(SgRender, StatusRowOnTheLastRowThePagesHoldIsWrittenOut) {
  sg::TempDir dir;
  std::string art;
  for (int i = 0; i < 98; ++i) art += "line " + std::to_string(i) + "\r\n";
  std::ofstream(dir.path / "LAST.ANS", std::ios::binary) << art;
  const fs::path bin = dir.path / "last.bin";
  sg::Ended o =
      RunSgRender({"--ems-pages=1", (dir.path / "LAST.ANS").string(), "-o", bin.string()});
  ASSERT_EQ(o.code, 0) << o.err;
  std::string b = Slurp(bin);
  ASSERT_EQ(b.size(), 100u * 160);
  EXPECT_TRUE(IsStatusRow(b, 99, "LAST.ANS")) << RowText(b, 99);
  EXPECT_EQ(RowText(b, 97).substr(0, 7), "line 97");
}

// The PNG of a file that fits on one screen is the picture the machine's VGA
// shows of it in a headless run of sg, blinking cells in their visible
// phase: the frames are drawn by the VGA's scan-out from video memory, the
// PNG from the file's rows, and the two must agree pixel for pixel. Shots
// eight frames apart catch both phases of the blink (16 frames each).
TEST(SgRender, PngShowsTheFirstScreenAsTheHeadlessFramesDo) {
  sg::TempDir dir;
  const fs::path art = dir.path / "GLYPHS.ANS";
  std::ofstream(art, std::ios::binary)
      << "\xc4\xdb\xfe\xb3\xb0\x1b[5;1;44mblink\x1b[0m \x1b[1;33;41mbright\r\n\x1b[30;47mB";
  const fs::path png = dir.path / "glyphs.png";
  sg::Ended o = RunSgRender({art.string(), "-o", png.string()});
  ASSERT_EQ(o.code, 0) << o.err;
  std::string keys = "--keys=idle";
  for (int i = 0; i < 4; ++i)
    keys += " shot:" + (dir.path / ("frame" + std::to_string(i) + ".png")).string() + " 7";
  sg::Ended run = RunSgRender({"--headless", keys + " esc", art.string()}, kSg);
  ASSERT_EQ(run.code, 0) << run.err;

  sg::PngImage image;
  ASSERT_EQ(sg::ReadPng(png, image), "");
  EXPECT_EQ(image.palette.size(), 16u * 3) << "4 bits a pixel, a palette of the text colours";
  std::vector<int> equal, frames_differ;
  std::vector<uint32_t> first;
  for (int i = 0; i < 4; ++i) {
    sg::PngImage frame;
    ASSERT_EQ(sg::ReadPng(dir.path / ("frame" + std::to_string(i) + ".png"), frame), "");
    ASSERT_EQ(frame.width, 720);
    ASSERT_EQ(frame.height, 400);
    if (i == 0) first = frame.rgb;
    if (frame.rgb != first) frames_differ.push_back(i);
    if (frame.width == image.width && frame.height == image.height && frame.rgb == image.rgb)
      equal.push_back(i);
  }
  EXPECT_FALSE(frames_differ.empty()) << "the shots caught one phase of the blink only";
  EXPECT_FALSE(equal.empty()) << "the PNG (" << image.width << " x " << image.height
                              << ") equals none of the frames";
}

// libpng's default limit is 1,000,000 rows (62,500 text rows); PNG allows
// 2^31 - 1. A taller picture is written a band at a time and decodes, row by
// row, to the rows drawn from its BinaryText.
TEST(SgRender, PngTallerThanAMillionRowsDecodesToItsRows) {
  sg::TempDir dir;
  const fs::path art = dir.path / "tall.ans";
  {
    std::ofstream f(art, std::ios::binary);
    for (int i = 0; i < 62'600; ++i)
      f << "\x1b[3" << i % 8 << ";4" << (i / 8) % 8 << "m" << char('A' + i % 26) << "\xdb\r\n";
  }
  const fs::path bin = dir.path / "tall.bin";
  const fs::path png = dir.path / "tall.png";
  ASSERT_EQ(RunSgRender({art.string(), "-o", bin.string()}).code, 0);
  sg::Ended o = RunSgRender({art.string(), "-o", png.string()});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.err, "");  // no progress line: standard error is no terminal
  // pngcheck comes with scripts/setup.sh.
  sg::Ended check = sg::RunToEnd({"pngcheck", "-q", png.string()});
  EXPECT_EQ(check.code, 0) << check.out << check.err;

  const std::string rows = Slurp(bin);
  const size_t text_rows = rows.size() / 160;
  ASSERT_GT(text_rows, 62'500u);
  std::array<uint32_t, 256> rgb = Rgb(sg::DefaultDac());
  std::vector<uint8_t> drawn(720 * 16);
  size_t mismatches = 0;
  sg::PngImage header;
  ASSERT_EQ(sg::ScanPng(png, header,
                        [&](int y, std::span<const uint32_t> got) {
                          size_t row = size_t(y) / 16;
                          if (y % 16 == 0)
                            sg::DrawTextRows(
                                std::span(reinterpret_cast<const uint8_t*>(&rows[row * 160]), 160),
                                drawn.data());
                          const uint8_t* want = &drawn[size_t(y % 16) * 720];
                          for (size_t x = 0; x < 720; ++x) mismatches += got[x] != rgb[want[x]];
                        }),
            "");
  EXPECT_EQ(header.width, 720);
  EXPECT_EQ(size_t(header.height), text_rows * 16);
  EXPECT_EQ(mismatches, 0u);
}

// Files of several folders, names 8.3 and not, short and of several bands.
struct BatchFiles {
  sg::TempDir dir;
  std::vector<std::string> files;
  BatchFiles() {
    fs::create_directories(dir.path / "art" / "more");
    auto add = [&](const fs::path& path, const std::string& bytes) {
      std::ofstream(path, std::ios::binary) << bytes;
      files.push_back(path.string());
    };
    add(dir.path / "art" / "ONE.ANS", "\x1b[1;33;44mone\r\n\xdb\xc4\xb3");
    add(dir.path / "art" / "a long name.ans", "\x1b[5;31mblink\x1b[0m and not");
    std::string tall;
    for (int i = 0; i < 300; ++i)
      tall += "\x1b[3" + std::to_string(i % 8) + "mrow " + std::to_string(i) + "\xb0\xb1\xb2\r\n";
    add(dir.path / "art" / "more" / "TALL.ANS", tall);
    add(dir.path / "art" / "more" / "EMPTY.ASC", "");
    add(dir.path / "art" / "ONE.ASC", "the same name, another extension");
  }
};

// Each picture of a batch is the file that one run would write of it: on
// one processor, where one worker renders every file in turn, and on all.
TEST(SgRenderBatch, EachPictureIsByteEqualToOneRunOfItsFile) {
  BatchFiles batch;
  const fs::path& dir = batch.dir.path;
  std::vector<std::string> singles;
  for (std::size_t i = 0; i < batch.files.size(); ++i) {
    fs::path png = dir / (std::to_string(i) + ".png");
    sg::Ended o = RunSgRender({batch.files[i], "-o", png.string()});
    ASSERT_EQ(o.code, 0) << o.err;
    singles.push_back(Slurp(png));
    ASSERT_FALSE(singles.back().empty()) << png;
  }
  struct Case {
    const char* what;
    bool one_processor;
    std::string out;
  };
  const Case cases[] = {
      {"all processors, a folder to be made", false, (dir / "new" / "out").string() + "/"},
      {"one processor, a folder that is there", true, (dir / "art").string() + "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"-o", c.out};
    args.insert(args.end(), batch.files.begin(), batch.files.end());
    sg::Ended o = c.one_processor ? RunSgRenderOnOneProcessor(args) : RunSgRender(args);
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err, "");  // no progress line: standard error is no terminal
    for (std::size_t i = 0; i < batch.files.size(); ++i) {
      fs::path png = fs::path(c.out) / (fs::path(batch.files[i]).filename().string() + ".png");
      EXPECT_TRUE(Slurp(png) == singles[i]) << png;
    }
  }
}

// What the files ask for that is not shown is summed up in one line at the
// end, each wish with the number of files that ask for it; with --as-made,
// only what no setting shows.
TEST(SgRenderBatch, WhatTheFilesAskForIsSummedUp) {
  sg::TempDir dir;
  const std::vector<std::pair<std::string, std::string>> files = {
      {"A.ANS", "line feeds\nalone\n"},
      {"B.ANS", "iCE\x1a" + sg::SauceRecordBytes(0x01)},
      {"C.ANS", "Amiga\x1a" + sg::SauceRecordBytes(0x00, 1, 1, "", "Amiga Topaz 2+")},
      {"D.ANS", "EGA\x1a" + sg::SauceRecordBytes(0x01, 1, 1, "", "IBM EGA")},
      {"E.ANS", "nothing\r\n"},
  };
  std::vector<std::string> args = {"-o", (dir.path / "out").string() + "/"};
  for (const auto& [name, bytes] : files) {
    dir.Write(name, bytes);
    args.push_back((dir.path / name).string());
  }
  sg::Ended o = RunSgRender(args);
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.err,
            "sg-render: 4 files have Unix line ends (1), iCE colours (2), an Amiga font (a Topaz "
            "look-alike) (1) or EGA letters (1): --as-made shows them as made but for the EGA "
            "letters\n");
  args.insert(args.begin(), "--as-made");
  o = RunSgRender(args);
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.err, "sg-render: 1 file has EGA letters, which are not shown as made\n");
}

// A file that cannot be rendered or written is refused with one line, in
// the order of the files; the others are written; the exit code is 1.
TEST(SgRenderBatch, RefusedFilesAmongGoodOnesAreNamedAndTheRestWritten) {
  BatchFiles batch;
  const fs::path& dir = batch.dir.path;
  std::ofstream(dir / "ONE.ANS", std::ios::binary) << "one in another folder";
  const fs::path out = dir / "out";
  const std::vector<std::string> args = {"-o",
                                         out.string() + "/",
                                         batch.files[0],
                                         (dir / "missing.ans").string(),
                                         batch.files[1],
                                         (dir / "art" / "more").string(),
                                         (dir / "ONE.ANS").string(),
                                         batch.files[2],
                                         batch.files[1]};
  for (bool one_processor : {false, true}) {
    SCOPED_TRACE(one_processor ? "one processor" : "all processors");
    fs::remove_all(out);
    sg::Ended o = one_processor ? RunSgRenderOnOneProcessor(args) : RunSgRender(args);
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err, "sg-render: cannot read " + (dir / "missing.ans").string() +
                         ": no such file\n" + "sg-render: cannot read " +
                         (dir / "art" / "more").string() + ": a folder, not a file\n" +
                         "sg-render: not written: " + (out / "ONE.ANS.png").string() +
                         " is the picture of " + batch.files[0] + ", not of " +
                         (dir / "ONE.ANS").string() + "\n" + "sg-render: " + batch.files[1] +
                         " is named again; its picture " + (out / "a long name.ans.png").string() +
                         " is written once\n");
    for (int i : {0, 1, 2}) {
      fs::path png = out / (fs::path(batch.files[std::size_t(i)]).filename().string() + ".png");
      sg::PngImage image;
      EXPECT_EQ(sg::ReadPng(png, image), "") << png;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 3);
  }
}

// On a terminal, what a pack leaves out and the lines that refuse files
// each start a line of their own, the progress line below them.
TEST(SgRenderBatch, OnATerminalEachLineStartsALineOfItsOwn) {
  sg::TempDir dir;
  sg::WriteArchive(dir.path / "bad.zip", sg::kZipDeflated,
                   {{"../evil.ans", "x"}, {"A.ANS", "a"}, {"B.ANS", "b"}});
  // Standard error a terminal that shows what is written as it is (a line
  // feed not made CR LF).
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  termios raw;
  ASSERT_EQ(::tcgetattr(terminal, &raw), 0);
  ::cfmakeraw(&raw);
  ASSERT_EQ(::tcsetattr(terminal, TCSANOW, &raw), 0);
  sg::Child child(
      {kSgRender.string(), "-o", "out/", "bad.zip/A.ANS", "bad.zip/A.ANS", "bad.zip/B.ANS"},
      {.dir = dir.path, .err = {.fd = terminal}});
  ::close(terminal);
  const sg::Ended ended = child.Wait();
  std::string shown;
  char buffer[4096];
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, size_t(n));
  ::close(master);
  EXPECT_EQ(ended.code, 0);
  EXPECT_TRUE(
      shown.starts_with("sg-render: bad.zip: ../evil.ans: a name that leads out of the "
                        "archive (\"..\"); left out\n"))
      << shown;
  EXPECT_NE(shown.find("\r\x1b[Ksg-render: bad.zip/A.ANS is named again; its picture "
                       "out/A.ANS.png is written once\n"),
            std::string::npos)
      << shown;
  EXPECT_TRUE(shown.ends_with("\rsg-render: 3 of 3 files\n")) << shown;
}

// An output folder that cannot be made: what is in its way.
TEST(SgRenderBatch, AnOutputFolderThatCannotBeMadeSaysWhatIsInItsWay) {
  sg::TempDir dir;
  dir.Write("A.ANS", "a");
  dir.Write("file", "f");
  fs::create_symlink("nowhere", dir.path / "dangling");
  fs::create_symlink("file", dir.path / "to-file");
  struct Case {
    std::string out, says;
  };
  const Case kCases[] = {
      {"dangling/", "dangling is a link to nowhere, which is not there"},
      {"file/", "file is a file, not a folder"},
      {"to-file/sub/", "to-file is a link to file, not a folder"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.out);
    sg::Ended o = sg::RunToEnd({kSgRender.string(), "-o", c.out, "A.ANS"}, {.dir = dir.path});
    EXPECT_EQ(o.code, 73);
    EXPECT_EQ(o.err, "sg-render: cannot create the folder " + c.out + ": " + c.says + "\n");
  }
}

// A folder of 3,000 long names of one prefix (aliases ~1 to ~9, ~10, ~100,
// ~1000), with 8.3 names among them that aliases must step around: the
// batch lists it once for its workers, and each picture (its status row
// naming the file's alias) is the one a single run writes, on all
// processors for every file and on one for a few across the range.
TEST(SgRenderBatch, ClashingLongNamesGetTheAliasesOfSingleRuns) {
  sg::TempDir dir;
  const fs::path art = dir.path / "art";
  fs::create_directories(art);
  std::vector<std::string> files;
  for (int i = 1; i <= 3000; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "clashing long name %04d.ans", i);
    files.push_back((art / name).string());
    std::ofstream(files.back(), std::ios::binary) << "\x1b[1;3" << i % 8 << "m" << i;
  }
  // Taken before any alias: the long names step around them.
  for (const char* name : {"CLASHI~5.ANS", "clashi~7.ans"}) {
    files.push_back((art / name).string());
    std::ofstream(files.back(), std::ios::binary) << name;
  }
  // Long names 1, 4, 5 (~6), 9 (~10 with the two above), 98, 99, 100, 999
  // (~1000), 1000, 2999, 3000, and the two 8.3 names.
  const std::vector<std::size_t> sample = {0,   3,   4,    8,    97,   98,  99,
                                           998, 999, 2998, 2999, 3000, 3001};
  std::map<std::size_t, std::string> singles;
  for (std::size_t i : sample) {
    fs::path png = dir.path / "single.png";
    sg::Ended o = RunSgRender({files[i], "-o", png.string()});
    ASSERT_EQ(o.code, 0) << o.err;
    singles[i] = Slurp(png);
    ASSERT_FALSE(singles[i].empty()) << png;
  }
  std::vector<std::string> sampled;
  for (std::size_t i : sample) sampled.push_back(files[i]);
  struct Case {
    const char* what;
    bool one_processor;
    const std::vector<std::string>& files;
  };
  const Case cases[] = {{"all processors, every file", false, files},
                        {"one processor, the sample", true, sampled}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path out = dir.path / (c.one_processor ? "one" : "all");
    std::vector<std::string> args = {"-o", out.string() + "/"};
    args.insert(args.end(), c.files.begin(), c.files.end());
    sg::Ended o = c.one_processor ? RunSgRenderOnOneProcessor(args) : RunSgRender(args);
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()),
              std::ptrdiff_t(c.files.size()));
    for (std::size_t i : sample) {
      fs::path png = out / (fs::path(files[i]).filename().string() + ".png");
      EXPECT_TRUE(Slurp(png) == singles[i]) << png;
    }
  }
}

// The processes of a process's children, by /proc.
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::istringstream list(
      Slurp("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children"));
  std::vector<pid_t> children;
  for (pid_t pid; list >> pid;) children.push_back(pid);
  return children;
}

// A worker killed with SIGKILL while it writes a picture leaves its new
// file behind: the batch removes it, and a worker of its own renders that
// file and the ones after it, so that every picture is written, whole.
TEST(SgRenderBatch, AKilledWorkersFileIsWrittenAgainAndItsNewFileRemoved) {
  sg::TempDir dir;
  std::string tall;
  for (int i = 0; i < 6000; ++i) tall += "\x1b[3" + std::to_string(i % 8) + "m\xb1 row\r\n";
  const fs::path out = dir.path / "out";
  std::vector<std::string> args = {"-o", out.string() + "/"};
  for (int i = 0; i < 6; ++i) {
    fs::path art = dir.path / std::string{'T', char('A' + i), '.', 'A', 'N', 'S'};
    std::ofstream(art, std::ios::binary) << tall;
    args.push_back(art.string());
  }
  auto names = [&] { return sg::Names(out); };
  auto writing = [&] {
    std::vector<std::string> found = names();
    return std::any_of(found.begin(), found.end(),
                       [](const std::string& n) { return n.starts_with("."); });
  };
  sg::Child batch = StartOnOneProcessor(args);
  ASSERT_TRUE(batch.started());
  // As soon as a picture is being written (a minute at most, for a loaded
  // machine under the sanitizers).
  for (int i = 0; i < 60000 && !writing(); ++i) usleep(1000);
  std::vector<pid_t> workers = ChildrenOf(batch.pid());
  ASSERT_EQ(workers.size(), 1u) << "one processor, one worker";
  ASSERT_TRUE(writing()) << "no picture was being written";
  ::kill(workers[0], SIGKILL);
  sg::Ended ended = batch.Wait();
  EXPECT_EQ(ended.code, 0) << ended.err;
  EXPECT_EQ(ended.err, "");
  std::vector<std::string> want;
  for (std::size_t i = 2; i < args.size(); ++i)
    want.push_back(fs::path(args[i]).filename().string() + ".png");
  EXPECT_EQ(names(), want);
  for (const std::string& name : want) {
    sg::PngImage image;
    EXPECT_EQ(sg::ReadPng(out / name, image), "") << name;
    EXPECT_EQ(image.height, 6002 * 16) << name;  // and the status row below the last line end
  }
}

// A batch sent SIGTERM ends, and its workers with it: no picture is
// written after it, and none is left half written.
TEST(SgRenderBatch, EndingTheBatchEndsItsWorkers) {
  sg::TempDir dir;
  std::string tall;
  for (int i = 0; i < 6000; ++i) {
    tall += "\x1b[3";
    tall += char('0' + i % 8);
    tall += "m\xb1 row\r\n";
  }
  std::vector<std::string> args = {"-o", (dir.path / "out").string() + "/"};
  for (int i = 0; i < 12; ++i) {
    fs::path art = dir.path / std::string{'T', char('A' + i), '.', 'A', 'N', 'S'};
    std::ofstream(art, std::ios::binary) << tall;
    args.push_back(art.string());
  }
  auto pictures = [&] { return sg::Names(dir.path / "out"); };
  sg::Child batch = StartOnOneProcessor(args);
  ASSERT_TRUE(batch.started());
  auto finished = [&] {
    std::vector<std::string> names = pictures();
    return std::count_if(names.begin(), names.end(),
                         [](const std::string& n) { return n.ends_with(".ANS.png"); });
  };
  for (int i = 0; i < 2000 && finished() == 0; ++i) usleep(5000);
  batch.Signal(SIGTERM);
  EXPECT_EQ(batch.Wait().code, 128 + SIGTERM);
  // The workers are sent SIGTERM once the batch has ended, and only then
  // remove their unfinished pictures ("." names): the listing waits for that.
  auto unfinished = [&] {
    std::vector<std::string> names = pictures();
    return std::any_of(names.begin(), names.end(),
                       [](const std::string& n) { return n.starts_with("."); });
  };
  for (int i = 0; i < 400 && unfinished(); ++i) usleep(5000);
  const std::vector<std::string> written = pictures();
  ASSERT_FALSE(written.empty());
  EXPECT_LT(written.size(), 12u) << "the batch was done before it was told to end";
  usleep(500'000);
  EXPECT_EQ(pictures(), written);
  for (const std::string& name : written) EXPECT_TRUE(name.ends_with(".ANS.png")) << name;
}

}  // namespace

// --as-made: what each file asks for, followed with the option and named on
// standard error without it (and with it, what no setting shows). The first
// cell blinks on blue (bright blue in iCE colours); "-" where the second row
// does not matter.
TEST(SgRender, AsMadeFollowsTheFile) {
  constexpr uint32_t kBlue = 0x0000AA, kBrightBlue = 0x5555FF, kBlack = 0;
  const std::string blink = "\x1b[5;44mAB";
  const std::string shown = "; --as-made shows it as made";
  struct AsMadeCase {
    const char* name;
    std::string file;
    std::string note;  // without the option: "sg-render: ART.ANS <note>"
    int width;         // as made; 720 without
    uint32_t background, made_background;
    std::string second_row;
    std::string made_second_row;
    std::string made_note = "";  // with the option
  };
  using namespace std::string_literals;
  const std::string ega = ", which are not shown as made";
  const AsMadeCase kCases[] = {
      {"iCE, 8 dots", blink + "\x1a" + sg::SauceRecordBytes(0x03),
       "has iCE colours and 8-dot letters" + shown, 640, kBlue, kBrightBlue, "-", "-"},
      {"iCE, 9 dots, 4:3", blink + "\x1a" + sg::SauceRecordBytes(0x0D), "has iCE colours" + shown,
       720, kBlue, kBrightBlue, "-", "-"},
      {"a 4:3 aspect alone: not a PNG's", blink + "\x1a" + sg::SauceRecordBytes(0x08), "", 720,
       kBlue, kBlue, "-", "-"},
      {"a damaged record", blink + "\x1a" + sg::SauceRecordBytes(0x03, 1, 1, "Sun\x1b[0m"), "", 720,
       kBlue, kBlue, "-", "-"},
      {"a record without ^Z", blink + sg::SauceRecordBytes(0x01), "has iCE colours" + shown, 720,
       kBlue, kBrightBlue, "-", "-"},
      {"an Amiga font", blink + "\x1a" + sg::SauceRecordBytes(0x00, 1, 1, "", "Amiga Topaz 2+"),
       "has an Amiga font (a Topaz look-alike)" + shown, 640, kBlue, kBlue, "-", "-"},
      {"EGA letters, iCE", blink + "\x1a" + sg::SauceRecordBytes(0x01, 1, 1, "", "IBM EGA"),
       "has iCE colours and EGA letters" + shown + " but for its EGA letters", 720, kBlue,
       kBrightBlue, "-", "-", "has EGA letters" + ega},
      {"LF only", "AB\nCD", "has Unix line ends" + shown, 720, kBlack, kBlack, "\0\0CD"s, "CD"},
      {"CR LF", "AB\r\nCD", "", 720, kBlack, kBlack, "CD", "CD"},
      {"mixed", "AB\r\nCD\nEF", "", 720, kBlack, kBlack, "CD", "CD"},
      {"LF only after the ^Z", "AB\x1a\nCD", "", 720, kBlack, kBlack, "\0\0"s, "\0\0"s},
  };
  sg::TempDir dir;
  const fs::path art = dir.path / "ART.ANS";
  const fs::path png = dir.path / "art.png", bin = dir.path / "art.bin";
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::ofstream(art, std::ios::binary) << c.file;
    for (bool as_made : {false, true}) {
      SCOPED_TRACE(as_made ? "as made" : "as the DOS serves it");
      std::vector<std::string> args = {art.string(), "-o", png.string()};
      if (as_made) args.push_back("--as-made");
      sg::Ended o = RunSgRender(args);
      ASSERT_EQ(o.code, 0) << o.err;
      const std::string& note = as_made ? c.made_note : c.note;
      EXPECT_EQ(o.err, note.empty() ? "" : "sg-render: ART.ANS " + note + "\n");
      sg::PngImage image;
      ASSERT_EQ(sg::ReadPng(png, image), "");
      EXPECT_EQ(image.width, as_made ? c.width : 720);
      EXPECT_EQ(image.rgb[0], as_made ? c.made_background : c.background);

      args[2] = bin.string();
      ASSERT_EQ(RunSgRender(args).code, 0);
      std::string b = Slurp(bin);
      std::string second = as_made ? c.made_second_row : c.second_row;
      if (second != "-") {
        EXPECT_EQ(RowText(b, 1).substr(0, second.size()), second);
      }
      EXPECT_TRUE(IsStatusRow(b, 24, "ART.ANS")) << RowText(b, 24);
    }
  }
}

// The letters of the picture: the ROM's at a byte whose Unicode letter is
// drawn in another design, and with --as-made those of the font the file's
// SAUCE names; in 9-dot cells the 9th column is the background.
TEST(SgRender, LettersOfTheFontTheFileAsksFor) {
  using Rows = std::array<uint8_t, 16>;
  const Rows kRomTau = {0, 0, 0, 0, 0x76, 0xdc, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0, 0, 0, 0};
  auto glyph = [](const sg::CharacterSet& set, uint8_t c) {
    Rows rows{};
    std::span<const uint8_t> g = sg::Font::Of(set).Glyph(c);
    std::copy(g.begin(), g.end(), rows.begin());
    return rows;
  };
  const sg::CharacterSet rom, amiga = sg::CharacterSet::Amiga(),
                              cp850 = sg::CharacterSet::OfCodePage(850).value();
  const std::string amiga_art =
      "\xBB\xAF\x1a" + sg::SauceRecordBytes(0x00, 1, 1, "", "Amiga Topaz 2+");
  struct LetterCase {
    const char* name;
    std::string file;
    bool as_made;
    int width;
    std::vector<Rows> cells;  // the first cells of the first row, grey on black
  };
  const LetterCase kCases[] = {
      {"the ROM's tau", "\xE7", false, 720, {kRomTau}},
      {"the ROM's tau, 8 dots", "\xE7\x1a" + sg::SauceRecordBytes(0x02), true, 640, {kRomTau}},
      {"an Amiga font's \u00bb and \u00af",
       amiga_art,
       true,
       640,
       {glyph(amiga, 0xBB), glyph(amiga, 0xAF)}},
      {"the same, not as made", amiga_art, false, 720, {glyph(rom, 0xBB), glyph(rom, 0xAF)}},
      {"code page 850's \u00f8",
       "\x9B\x1a" + sg::SauceRecordBytes(0x00, 1, 1, "", "IBM VGA 850"),
       true,
       720,
       {glyph(cp850, 0x9B)}},
  };
  constexpr uint32_t kGrey = 0xAAAAAA;
  sg::TempDir dir;
  const fs::path art = dir.path / "ART.ANS", png = dir.path / "art.png";
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::ofstream(art, std::ios::binary) << c.file;
    std::vector<std::string> args = {art.string(), "-o", png.string()};
    if (c.as_made) args.push_back("--as-made");
    sg::Ended o = RunSgRender(args);
    ASSERT_EQ(o.code, 0) << o.err;
    sg::PngImage image;
    ASSERT_EQ(sg::ReadPng(png, image), "");
    ASSERT_EQ(image.width, c.width);
    const int cell = c.width / 80;
    int wrong = 0;
    for (size_t k = 0; k < c.cells.size(); ++k)
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < cell; ++x) {
          bool dot = x < 8 && (c.cells[k][size_t(y)] & (0x80 >> x));
          uint32_t at = image.rgb[size_t(y) * size_t(image.width) + k * size_t(cell) + size_t(x)];
          if (at != (dot ? kGrey : 0) && ++wrong <= 3)
            ADD_FAILURE() << "cell " << k << ", pixel " << x << "," << y;
        }
    EXPECT_EQ(wrong, 0);
  }
}

// --thumbnail beside the picture (its first screen, its aspect kept) and
// --scale, in one run and in a batch; what cannot be made is refused
// before anything is written.
TEST(SgRender, ThumbnailsAndScales) {
  std::string thirty;
  for (int i = 0; i < 30; ++i) thirty += "row\r\n";
  const std::string eight_4_3 = "AB\x1a" + sg::SauceRecordBytes(0x0A);  // 8 dots, 4:3
  sg::TempDir dir;
  const fs::path art = dir.path / "ART.ANS";
  struct Size {
    int width = 0, height = 0;  // 0: no such file written
  };
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> options;
    int code;
    Size picture, thumb;
    std::string err;
  };
  const std::string too_wide = "sg-render: no thumbnail of " + art.string() +
                               ": 700 dots is wider than the picture (640 dots)\n";
  const Case kCases[] = {
      {"9 dots, a screen of 25 rows of 32",
       thirty,
       {"--thumbnail=80"},
       0,
       {720, 512},
       {80, 44},
       ""},
      // The picture has a screen's rows at least, as the viewer shows it.
      {"a file shorter than a screen", "AB\r\nCD", {"--thumbnail=90"}, 0, {720, 400}, {90, 50}, ""},
      {"8 dots, 4:3, as made",
       eight_4_3,
       {"--thumbnail=80", "--as-made"},
       0,
       {640, 400},
       {80, 60},
       ""},
      {"8 dots, 4:3, not as made",
       eight_4_3,
       {"--thumbnail=80"},
       0,
       {720, 400},
       {80, 44},
       "sg-render: ART.ANS has 8-dot letters; --as-made shows it as made\n"},
      {"at scale 3", thirty, {"--scale=3", "--thumbnail=720"}, 0, {2160, 1536}, {720, 400}, ""},
      {"wider than the 8-dot picture",
       eight_4_3,
       {"--thumbnail=700", "--as-made"},
       1,
       {},
       {},
       too_wide},
      {"wider than any picture",
       thirty,
       {"--thumbnail=721"},
       64,
       {},
       {},
       "sg-render: --thumbnail: 721 is not a number from 1 to 720\n"},
      {"no scale 9",
       thirty,
       {"--scale=9"},
       64,
       {},
       {},
       "sg-render: --scale: 9 is not a number from 1 to 8\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::ofstream(art, std::ios::binary) << c.file;
    fs::remove_all(dir.path / "out");
    fs::create_directory(dir.path / "out");
    std::vector<std::string> args = {art.string(), "-o", (dir.path / "out" / "art.png").string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    sg::Ended o = RunSgRender(args);
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.err, c.err);
    sg::PngImage picture, thumb;
    if (c.picture.width == 0) {
      EXPECT_TRUE(fs::is_empty(dir.path / "out"));
      continue;
    }
    ASSERT_EQ(sg::ReadPng(dir.path / "out" / "art.png", picture), "");
    EXPECT_EQ(picture.width, c.picture.width);
    EXPECT_EQ(picture.height, c.picture.height);
    ASSERT_EQ(sg::ReadPng(dir.path / "out" / "art.thumb.png", thumb), "");
    EXPECT_EQ(thumb.width, c.thumb.width);
    EXPECT_EQ(thumb.height, c.thumb.height);
  }
  std::ofstream(art, std::ios::binary) << thirty;
  sg::Ended o = RunSgRender({art.string(), "-o", (dir.path / "a.bin").string(), "--scale=2"});
  EXPECT_EQ(o.code, 64);
  EXPECT_EQ(o.err, "sg-render: --scale is for a PNG: " + (dir.path / "a.bin").string() +
                       " is BinaryText\n");
}

// --verbose names each file's note as a single run does, in the order of
// the files with any refusal, then the sum. A batch's thumbnails are those
// of single runs.
TEST(SgRenderBatch, NotesAreSummedUpOnceAndNamedWhenVerbose) {
  sg::TempDir dir;
  struct Art {
    const char* name;
    std::string bytes;
  };
  const Art kArt[] = {
      {"UNIX1.ANS", "a\nb"},
      {"UNIX2.ANS", "a\nb"},
      {"ICE.ANS", "\x1b[5;44mAB\x1a" + sg::SauceRecordBytes(0x01)},
      {"BOTH.ANS", "a\nb\x1a" + sg::SauceRecordBytes(0x03)},
      {"PLAIN.ANS", "a\r\nb"},
  };
  std::vector<std::string> files;
  for (const Art& a : kArt) {
    files.push_back((dir.path / a.name).string());
    std::ofstream(files.back(), std::ios::binary) << a.bytes;
  }
  files.push_back((dir.path / "GONE.ANS").string());
  const std::string refusal = "sg-render: cannot read " + files.back() + ": no such file\n";
  const std::string sum =
      "sg-render: 4 files have Unix line ends (3), iCE colours (2) or 8-dot letters (1): "
      "--as-made shows them as made\n";
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::string err;
  };
  const Case kCases[] = {
      {"summed up", {}, refusal + sum},
      {"verbose",
       {"--verbose"},
       "sg-render: UNIX1.ANS has Unix line ends; --as-made shows it as made\n"
       "sg-render: UNIX2.ANS has Unix line ends; --as-made shows it as made\n"
       "sg-render: ICE.ANS has iCE colours; --as-made shows it as made\n"
       "sg-render: BOTH.ANS has Unix line ends, iCE colours and 8-dot letters; --as-made shows "
       "it as made\n" +
           refusal + sum},
      {"as made: nothing to say", {"--as-made"}, refusal},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"-o", (dir.path / "out").string() + "/", "--thumbnail=40"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), files.begin(), files.end());
    sg::Ended o = RunSgRender(args);
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err, c.err);
  }
  // One file's line ends alone: the sum in the words of one kind.
  sg::Ended o = RunSgRender({"-o", (dir.path / "one").string() + "/", files[0]});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.err, "sg-render: 1 file has Unix line ends: --as-made shows it as made\n");
  for (const Art& a : kArt) {
    SCOPED_TRACE(a.name);
    fs::path single = dir.path / "single.png";
    ASSERT_EQ(RunSgRender({(dir.path / a.name).string(), "-o", single.string(), "--as-made",
                           "--thumbnail=40"})
                  .code,
              0);
    const std::string single_thumb = Slurp(dir.path / "single.thumb.png");
    ASSERT_FALSE(single_thumb.empty());
    EXPECT_TRUE(single_thumb == Slurp(dir.path / "out" / (std::string(a.name) + ".thumb.png")));
  }
}
