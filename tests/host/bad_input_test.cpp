// Bad input, end to end: each row is a command line and files made for it,
// run through the sg binary headless, and checked for its exit code, its
// console lines, an end within its frames and its time, a clean stderr (no
// sanitizer report), and a user's side of the machine as it was at the boot.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "output/png_image.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using sg::Lines;
using sg::Slurp;

constexpr std::string_view kAllBack =
    "text=same\ndac=same\ncursor=same\ndisplay=same\nvector9=bios\nems_pages_held=0\n"
    "ems_handles_open=0\nfiles_open=0\n";
const std::string kTitle = "Scrollglass V1.30 \u25A0 by the Scrollglass crew \u25A0";
const std::string kExit = "Scrollglass V1.30 by the Scrollglass crew";
const std::string kNotFound = "Error: file not found";
constexpr auto kRowTimeout = std::chrono::seconds(120);

std::string Capacity(int pages) {
  return "You have up to " + std::to_string(pages * 100) + " lines.";
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string RandomBytes(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(count, 0);
  for (char& c : bytes) c = char(random() & 0xFF);
  return bytes;
}

// Art of `rows` numbered rows in changing colours.
std::string Rows(int rows) {
  std::string art;
  for (int r = 0; r < rows; ++r)
    art += "\x1b[" + std::to_string(31 + r % 7) + "m\xDB\xB2 row " + std::to_string(r) + "\r\n";
  return art;
}

// Random key words for about `frames` frames, from a fixed seed; every key
// is up again at the end.
std::string MashedKeys(int frames, uint32_t seed) {
  static const char* kKeys[] = {"up",    "down",   "pgup",    "pgdn", "left",
                                "right", "kpplus", "kpminus", "kpup", "kpdown"};
  std::mt19937 random(seed);
  std::string script = "idle";
  for (int spent = 0; spent < frames;) {
    const char* key = kKeys[random() % std::size(kKeys)];
    switch (random() % 3) {
      case 0:
        script += std::string(" +") + key;
        break;
      case 1:
        script += std::string(" -") + key;
        break;
      default:
        script += std::string(" ") + key;
        ++spent;
    }
    int wait = int(random() % 25);
    script.append(" ").append(std::to_string(wait));
    spent += wait;
  }
  for (const char* key : kKeys) script += std::string(" -") + key;
  return script + " idle esc";
}

struct Row {
  std::string name;
  std::function<void(const fs::path& art)> make;  // the files, in the DOS current directory
  std::vector<std::string> args;                  // the DOS command line
  int ems_pages = 40;
  std::string keys = "idle esc";
  int64_t max_frames = 5'000;
  int code = 0;
  std::vector<std::string> out;  // console lines on stdout
  std::string err_has;           // stderr: empty, or one line holding this
  std::string err_lines_have;    // else: stderr lines, if any, each holding this
  bool boots = true;             // false: refused before the machine boots
  bool as_nobody = false;        // run as the user nobody when the tests run as root
  // Runs on a thread of its own while sg runs, until `ended` is set.
  std::function<void(const fs::path& art, const std::atomic<bool>& ended)> meanwhile;
  // More checks of what the run left in its folder (art/ and the outputs).
  std::function<void(const fs::path& dir)> check;
};

struct RowRun {
  fs::path dir;
  sg::Child child;
  sg::Ended ended;
  std::unique_ptr<std::atomic<bool>> stop = std::make_unique<std::atomic<bool>>(false);
  std::thread meanwhile;
};

// The bottom text row of a shot (its last 16 scan lines) is the status row:
// white on blue, so mostly blue.
void BottomRowIsTheStatusRow(const fs::path& shot) {
  sg::PngImage image;
  ASSERT_EQ(sg::ReadPng(shot, image), "");
  ASSERT_EQ(image.height, 400);
  size_t blue = 0, all = 0;
  for (int y = 384; y < 400; ++y)
    for (int x = 0; x < image.width; ++x, ++all)
      blue += image.rgb[size_t(y) * size_t(image.width) + size_t(x)] == 0x0000AA;
  EXPECT_GT(blue * 2, all) << "the bottom row is not the status row";
}

class BadInput : public ::testing::Test {
 protected:
  // Starts sg for a row in a folder of its own: art/ is the DOS current
  // directory, the outputs lie beside it.
  RowRun Start(const Row& row, size_t index) {
    RowRun run;
    run.dir = root_.path / std::to_string(index);
    fs::create_directories(run.dir / "art");
    if (row.make) row.make(run.dir / "art");
    std::vector<std::string> args = {SG_BINARY_DIR "/host/sg",
                                     "--headless",
                                     "--ems-pages=" + std::to_string(row.ems_pages),
                                     "--max-frames=" + std::to_string(row.max_frames),
                                     "--keys=" + row.keys,
                                     "--report-state=" + (run.dir / "report.txt").string(),
                                     "--"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    if (row.as_nobody && ::geteuid() == 0) {  // the report is written as nobody
      fs::permissions(root_.path, fs::perms::others_exec, fs::perm_options::add);
      fs::permissions(run.dir, fs::perms::all);
    }
    // Its outputs go to files: the runs are awaited one after the other.
    run.child = sg::Child(args, {.dir = run.dir / "art",
                                 .out = {.file = run.dir / "out.txt"},
                                 .err = {.file = run.dir / "err.txt"},
                                 .as_nobody = row.as_nobody,
                                 .limit = kRowTimeout});
    if (row.meanwhile)
      run.meanwhile = std::thread(row.meanwhile, run.dir / "art", std::cref(*run.stop));
    return run;
  }

  sg::TempDir root_;
};

TEST_F(BadInput, EveryRowEndsCleanlyWithTheUserStateBack) {
  const std::string cap = Capacity(40);
  const std::vector<std::string> viewed = {cap, kExit};
  const std::vector<std::string> not_found = {cap, kTitle, kNotFound};
  auto file = [](std::string name, std::string bytes) {
    return [name, bytes](const fs::path& art) { Write(art / name, bytes); };
  };
  const Row kRows[] = {
      {.name = "an empty file", .make = file("EMPTY.ANS", ""), .args = {"EMPTY"}, .out = viewed},
      {.name = "one ESC", .make = file("ESC.ANS", "\x1b"), .args = {"ESC"}, .out = viewed},
      {.name = "only ESC, over three pieces",
       .make = file("ESC.ANS", std::string(70'000, '\x1b')),
       .args = {"ESC"},
       .out = viewed},
      {.name = "1 MB of parameter digits",
       .make = file("DIGITS.ANS", "\x1b[" + std::string(1'000'000, '7') + "mafter"),
       .args = {"DIGITS"},
       .out = viewed},
      {.name = "ESC[99999999B",
       .make = file("DOWN.ANS", "top\x1b[99999999Bbottom"),
       .args = {"DOWN"},
       .keys = "idle +pgdn 600 -pgdn idle esc",
       .out = viewed},
      {.name = "300 parameters",
       .make =
           [](const fs::path& art) {
             std::string seq = "\x1b[";
             for (int i = 0; i < 300; ++i)
               seq += std::to_string(30 + i % 18) + (i < 299 ? ";" : "m");
             Write(art / "MANY.ANS", seq + "text\x1b[" + seq.substr(2, 600) + "Hmore");
           },
       .args = {"MANY"},
       .out = viewed},
      {.name = "10 MB of random bytes",
       .make = file("NOISE.ANS", RandomBytes(10 << 20, 1994)),
       .args = {"NOISE"},
       .keys = "idle +pgdn 300 -pgdn idle esc",
       .out = viewed},
      {.name = "a picture taller than the EMS allocation",
       .make = file("TALL.ANS", Rows(500)),
       .args = {"TALL"},
       .ems_pages = 1,
       .keys = "idle +pgdn 300 -pgdn idle +pgup 300 -pgup idle esc",
       .out = {Capacity(1), kExit}},
      {.name = "the status row on the last row the pages hold, scrolled to",
       .make = file("LAST.ANS", Rows(300)),
       .args = {"LAST"},
       .ems_pages = 1,
       .keys = "idle +pgdn 300 -pgdn idle shot:../end.png esc",
       .out = {Capacity(1), kExit},
       .check = [](const fs::path& dir) { BottomRowIsTheStatusRow(dir / "end.png"); }},
      {.name = "a file replaced again and again while the list is stepped through",
       .make =
           [](const fs::path& art) {
             for (const char* name : {"A.ANS", "B.ANS", "C.ANS"}) Write(art / name, Rows(40));
           },
       .args = {"?"},
       .keys =
           [] {
             std::string keys = "idle";
             for (int i = 0; i < 100; ++i) keys += " right idle right idle left idle left idle";
             return keys + " esc";
           }(),
       .max_frames = 100'000,
       .out = viewed,
       .err_lines_have = "B.ANS",  // the warning, when an open found it gone
       .meanwhile =
           [](const fs::path& art, const std::atomic<bool>& ended) {
             while (!ended.load()) {
               fs::remove(art / "B.ANS");
               Write(art / "B.ANS", Rows(40));
               std::this_thread::sleep_for(std::chrono::microseconds(100));
             }
           }},
      {.name = "files of 2.06 GB and 5 GB",
       .make =
           [](const fs::path& art) {
             // Sparse; the cursor sequence ends the rendering of the first.
             Write(art / "G2.ANS", "\x1b[99999B");
             fs::resize_file(art / "G2.ANS", 2'212'495'360);
             Write(art / "G5.ANS", "");
             fs::resize_file(art / "G5.ANS", 5'000'000'000);
           },
       .args = {"G*"},
       .keys = "idle right idle esc",
       .out = viewed},
      {.name = "host names DOS sees by their aliases",
       .make =
           [](const fs::path& art) {
             for (std::string name :
                  {std::string("with blanks in it.ans"),
                   std::string("\u00C4rger \u00FCber \u00F6l.ans"), std::string(96, 'c') + ".ans",
                   std::string(196, 'd') + ".ans"})
               Write(art / name, Rows(30));
           },
       .args = {"*"},
       .keys = "idle right idle right idle right idle left idle esc",
       .out = viewed},
      {.name = "a name with blanks given whole",
       .make = file("with blanks in it.ans", Rows(3)),
       .args = {"with blanks in it.ans"},
       .out = viewed},
      {.name = "a name of 100 characters given whole",
       .make = file(std::string(96, 'c') + ".ans", Rows(3)),
       .args = {std::string(96, 'c') + ".ans"},
       .out = viewed},
      {.name = "a directory, a FIFO and a dangling link, alone",
       .make =
           [](const fs::path& art) {
             fs::create_directories(art / "DIR.ANS");
             ASSERT_EQ(::mkfifo((art / "FIFO.ANS").c_str(), 0600), 0);
             fs::create_symlink(art / "NOWHERE.ANS", art / "LINK.ANS");
           },
       .args = {"*"},
       .code = 1,
       .out = not_found},
      {.name = "a directory, a FIFO and a dangling link beside a file",
       .make =
           [](const fs::path& art) {
             fs::create_directories(art / "DIR.ANS");
             ASSERT_EQ(::mkfifo((art / "FIFO.ANS").c_str(), 0600), 0);
             fs::create_symlink(art / "NOWHERE.ANS", art / "LINK.ANS");
             Write(art / "REAL.ANS", Rows(5));
           },
       .args = {"*"},
       .keys = "idle right idle esc",
       .out = viewed},
      {.name = "links to /proc files, which no seek sizes, beside a file",
       .make =
           [](const fs::path& art) {
             fs::create_symlink("/proc/self/cmdline", art / "CMD.ANS");  // no line feed
             fs::create_symlink("/proc/self/pagemap", art / "PM.ANS");
             fs::create_symlink("/proc/self/mem", art / "MEM.ANS");
             Write(art / "Z.ANS", Rows(5));
           },
       .args = {"*"},
       .keys = "idle right idle right idle right idle esc",
       .out = viewed,
       .err_has = "sg: cannot read MEM.ANS: a read fault; it is shown blank"},
      {.name = "a file without read permission",
       .make =
           [](const fs::path& art) {
             Write(art / "SECRET.ANS", Rows(5));
             fs::permissions(art / "SECRET.ANS", fs::perms::none);
           },
       .args = {"SECRET"},
       .out = viewed,
       .err_has = "sg: cannot read SECRET.ANS: permission denied; it is shown blank",
       .as_nobody = true},
      {.name = "300 matching files, seen to the end of the list",
       .make =
           [](const fs::path& art) {
             for (int i = 0; i < 300; ++i) {
               const std::string number = std::to_string(1000 + i).substr(1);
               Write(art / ("F" + number + ".ANS"), "file");
             }
           },
       .args = {"F*"},
       .keys =
           [] {
             std::string keys = "idle";
             for (int i = 0; i < 255; ++i) keys += " enter idle";
             return keys;
           }(),
       .max_frames = 100'000,
       .out = viewed,
       .err_has = "sg: only the first 255 of 300 files are taken"},
      {.name = "a pattern of 300 characters",
       .args = {std::string(300, 'p')},
       .code = 64,
       .out = {},
       .err_has = "at most 126",
       .boots = false},
      {.name = "argument 2 out of range",
       .make = file("PIC.ANS", Rows(3)),
       .args = {"PIC", "99999999999"},
       .out = viewed},
      {.name = "keys mashed for 2,000 frames across 5 files",
       .make =
           [](const fs::path& art) {
             for (int i = 1; i <= 5; ++i) {
               const std::string number = std::to_string(i);
               Write(art / ("M" + number + ".ANS"), Rows(60 * i));
             }
           },
       .args = {"M?"},
       .keys = MashedKeys(2'000, 7),
       .max_frames = 20'000,
       .out = viewed},
  };

  std::vector<RowRun> runs;
  for (size_t i = 0; i < std::size(kRows); ++i) {
    runs.push_back(Start(kRows[i], i));
  }
  for (size_t i = 0; i < std::size(kRows); ++i) {
    SCOPED_TRACE(kRows[i].name);
    RowRun& run = runs[i];
    run.ended = run.child.Wait();  // each within its time from its start
    run.stop->store(true);
    if (run.meanwhile.joinable()) run.meanwhile.join();
  }

  for (size_t i = 0; i < std::size(kRows); ++i) {
    const Row& row = kRows[i];
    const RowRun& run = runs[i];
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(run.child.started());
    ASSERT_EQ(run.ended.signal, 0) << "ended by signal " << run.ended.signal;
    std::string out = Slurp(run.dir / "out.txt"), err = Slurp(run.dir / "err.txt");
    EXPECT_EQ(run.ended.code, row.code) << err;
    EXPECT_EQ(Lines(out), row.out);
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
    if (!row.err_lines_have.empty()) {
      for (const std::string& line : Lines(err))
        EXPECT_NE(line.find(row.err_lines_have), std::string::npos) << line;
    } else if (row.err_has.empty()) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find(row.err_has), std::string::npos) << err;
      EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    }
    if (row.boots)
      EXPECT_EQ(Slurp(run.dir / "report.txt"), kAllBack);
    else
      EXPECT_FALSE(fs::exists(run.dir / "report.txt"));
    if (row.check) row.check(run.dir);
  }
}

}  // namespace
