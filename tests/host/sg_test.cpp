// Whole runs of the sg binary.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "command_line.h"
#include "make_archive.h"
#include "output/png_image.h"
#include "sauce_record.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using sg::Lines;
using sg::Slurp;

// Runs sg in a folder of its own, so that its DOS sees only what a test puts there.
class Sg : public ::testing::Test {
 protected:
  // sg run to its end, in the test's folder or in cwd, with these changes to
  // its environment (NAME=VALUE, or NAME to unset).
  sg::Ended Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                const fs::path& cwd = {}) {
    return RunProgram(SG_BINARY_DIR "/host/sg", args, env, cwd);
  }
  sg::Ended RunProgram(const fs::path& program, std::vector<std::string> args,
                       const std::vector<std::string>& env = {}, const fs::path& cwd = {}) {
    args.insert(args.begin(), program.string());
    return sg::RunToEnd(args, {.dir = cwd.empty() ? dir_ : cwd, .env = env});
  }

  // The repository's own demo picture, as a DOS name.
  void AddDemo(const std::string& name = "DEMO.ANS") {
    // copy_file throws when the target exists, so a test can add each name only once.
    fs::copy_file(SG_SOURCE_DIR "/demo/sgdemo.ans", dir_ / name);
  }

  sg::TempDir temp_;
  const fs::path dir_ = temp_.path;
};

// "Scrollglass V1.30 ", the square, a blank, the credit, a blank, the square.
void ExpectTitleLine(const std::string& line) {
  // The square in UTF-8, three bytes long; sizes below count bytes, not characters.
  const std::string square = "\xE2\x96\xA0";
  EXPECT_TRUE(line.starts_with("Scrollglass V1.30 " + square + " ")) << line;
  EXPECT_TRUE(line.ends_with(" " + square)) << line;
  // The start is 18 + 3 + 1 = 22 bytes and the end 1 + 3 = 4, so a line of 26 bytes would hold no
  // credit at all. Asking for more also keeps the two checks above from matching overlapping
  // bytes.
  EXPECT_GT(line.size(), 18 + 2 * square.size() + 2) << "a credit between the squares";
}

TEST_F(Sg, HostRefusalsComeBeforeTheBoot) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string says;
  };
  const Case kCases[] = {
      {{"--headless", "--frobnicate", "x"}, 64, "--frobnicate"},
      {{"--headless", "--keys=10 dwon", "x"}, 64, "\"dwon\""},
      {{"--headless", std::string(130, 'x')}, 64, "at most 126"},
      {{"--headless", "--ems-pages=", "x"},
       64,
       "--ems-pages: \"\" is not a number from 0 to 65535"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.says);
    sg::Ended run = Run(c.args);
    EXPECT_EQ(run.code, c.code);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(Sg, VersionAndHelp) {
  for (const char* flag : {"--version", "-V"}) {
    SCOPED_TRACE(flag);
    sg::Ended run = Run({flag});
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(run.out.starts_with("sg 1.30\n")) << run.out;
    // The fonts' licences, where the letters end up.
    EXPECT_NE(run.out.find("CC BY-SA 4.0"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("SIL Open Font License 1.1"), std::string::npos) << run.out;
  }
  sg::Ended help = Run({"-h"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out, Run({"--help"}).out);
  EXPECT_NE(help.out.find("--ems-pages"), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("Usage:"), help.out.rfind("Usage:")) << "one usage line: " << help.out;
  for (const char* code : {"64 (", "66 (", "69 (", "73 (", "74 (", "124 (", "125 ("})
    EXPECT_NE(help.out.find(code), std::string::npos) << "exit code" << code;
}

// No display named, or one that is not there (and no Wayland, whose client
// library would complain first of XDG_RUNTIME_DIR): one line of sg's.
TEST_F(Sg, WithoutADisplayTheWindowSuggestsHeadless) {
  // (SDL keeps what it took trying X to the end.)
  const std::vector<std::string> kEnvs[] = {
      {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
      {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR", "DISPLAY=:54321",
       "ASAN_OPTIONS=detect_leaks=0"},
  };
  for (const auto& env : kEnvs) {
    SCOPED_TRACE(::testing::PrintToString(env));
    sg::Ended run = Run({"x"}, env);
    EXPECT_EQ(run.code, sg::kExitNoWindow);
    EXPECT_TRUE(run.err.starts_with("sg: no display for a window")) << run.err;
    EXPECT_NE(run.err.find("--headless"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  }
}

// Installed as scrollglass (or under any name), a front end says that name.
TEST_F(Sg, MessagesNameTheFrontEndAsItWasRun) {
  fs::create_symlink(SG_BINARY_DIR "/host/sg", dir_ / "scrollglass");
  fs::create_symlink(SG_BINARY_DIR "/host/sg-render", dir_ / "art-render");
  auto run = [&](const std::vector<std::string>& args) {
    return sg::RunToEnd(args, {.dir = dir_});
  };
  EXPECT_TRUE(run({"./scrollglass", "--version"}).out.starts_with("scrollglass 1.30\n"));
  EXPECT_NE(run({"./scrollglass", "--help"}).out.find("\nUsage: scrollglass [HOST OPTIONS]"),
            std::string::npos);
  sg::Ended bad = run({"./scrollglass", "--headless", "--frobnicate", "x"});
  EXPECT_TRUE(bad.err.starts_with("scrollglass: ")) << bad.err;
  EXPECT_NE(bad.err.find("(scrollglass --help"), std::string::npos) << bad.err;
  std::ofstream(dir_ / "A.ANS") << "A";
  sg::Ended ended = run({"./scrollglass", "--headless", "--keys=idle", "A.ANS"});
  EXPECT_TRUE(ended.err.starts_with("scrollglass: ")) << ended.err;
  EXPECT_TRUE(run({"./art-render", "--version"}).out.starts_with("art-render 1.30\n"));
  sg::Ended render = run({"./art-render", "missing.ans", "-o", "x.png"});
  EXPECT_EQ(render.err, "art-render: cannot read missing.ans: no such file\n");
}

TEST_F(Sg, StartUpFailuresShowTheTitleLine) {
  struct Case {
    std::vector<std::string> args;
    std::string second_line;
  };
  const Case kCases[] = {
      {{"--headless"}, "Usage: SG <filename.[ANS]>"},
      {{"--headless", "--ems-pages=0"}, "Usage: SG <filename.[ANS]>"},
      {{"--headless", "--ems-pages=0", "x"}, "EMS not found."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.second_line);
    sg::Ended run = Run(c.args);
    EXPECT_EQ(run.code, 1);
    auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    ExpectTitleLine(lines[0]);
    EXPECT_EQ(lines[1], c.second_line);
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(Sg, AHeadlessRunNeverHangs) {
  AddDemo();
  // Used up: the picture opens, the program waits for a key, the run ends.
  sg::Ended used_up = Run({"--headless", "--ems-pages=40", "--keys=30", "*.ans"});
  EXPECT_EQ(used_up.code, 125);
  EXPECT_EQ(Lines(used_up.out), std::vector<std::string>{"You have up to 4000 lines."});
  auto err = Lines(used_up.err);
  ASSERT_EQ(err.size(), 1u) << used_up.err;
  EXPECT_NE(err[0].find("key script is used up"), std::string::npos) << err[0];

  // A held key keeps the view moving; the frame bound ends the run.
  sg::Ended bounded = Run({"--headless", "--max-frames=200", "--keys=idle +down", "*.ans"});
  EXPECT_EQ(bounded.code, 125);
  EXPECT_EQ(bounded.err, "sg: ended after 200 frames: the limit of --max-frames=200 was reached\n");
}

TEST_F(Sg, EscEndsTheViewerWithItsExitLine) {
  AddDemo();
  sg::Ended run = Run({"--headless", "--keys=idle +down 20 -down idle esc", "DEMO"});
  EXPECT_EQ(run.code, 0) << run.err;
  auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_TRUE(lines[1].starts_with("Scrollglass V1.30 ")) << lines[1];
  EXPECT_EQ(lines[1].find("\xE2\x96\xA0"), std::string::npos) << "no squares in the exit line";
  EXPECT_EQ(run.err, "");
}

// A file that asks for what is not done is named once, however often it is
// shown; with --as-made, only for what no setting shows, and an 8-dot file's
// shot is 640 wide.
TEST_F(Sg, WhatAFileAsksForIsSaidOnceWithoutAsMade) {
  std::ofstream(dir_ / "A.ANS", std::ios::binary) << "line feeds\nalone\n";
  std::ofstream(dir_ / "B.ANS", std::ios::binary)
      << "\x1b[5;44mblink\r\n\x1a" << sg::SauceRecordBytes(0x03);
  std::ofstream(dir_ / "C.ANS", std::ios::binary)
      << "EGA\r\n\x1a" << sg::SauceRecordBytes(0x00, 1, 1, "", "IBM EGA");
  const std::string keys =
      "--keys=idle 2 right idle 2 left idle 2 right idle shot:b.png right idle 2 left idle 2 right "
      "idle esc";
  const std::string ega = "sg: C.ANS has EGA letters, which are not shown as made\n";
  sg::Ended run = Run({"--headless", keys, "?.ANS"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err,
            "sg: A.ANS has Unix line ends; --as-made shows it as made\n"
            "sg: B.ANS has iCE colours and 8-dot letters; --as-made shows it as made\n" +
                ega);
  sg::PngImage shot;
  ASSERT_EQ(sg::ReadPng(dir_ / "b.png", shot), "");
  EXPECT_EQ(shot.width, 720);
  run = Run({"--headless", "--as-made", keys, "?.ANS"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, ega);
  ASSERT_EQ(sg::ReadPng(dir_ / "b.png", shot), "");
  EXPECT_EQ(shot.width, 640);
}

// A file DOS knows by its alias is named by its own name, from a folder and
// from a pack alike.
TEST_F(Sg, AFilesNoteNamesItAsItsFolderOrPackDoes) {
  const std::string art = "line feeds\nalone\n";
  fs::create_directory(dir_ / "folder");
  std::ofstream(dir_ / "folder" / "Line Feeds.ans", std::ios::binary) << art;
  sg::WriteArchive(dir_ / "pack.zip", sg::kZipDeflated, {{"Line Feeds.ans", art}});
  for (const char* pattern : {"folder/*.ANS", "pack.zip"}) {
    SCOPED_TRACE(pattern);
    sg::Ended run = Run({"--headless", "--keys=idle esc", pattern});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "sg: Line Feeds.ans has Unix line ends; --as-made shows it as made\n");
  }
}

TEST_F(Sg, TheSameScriptGivesTheSamePicturesBitForBit) {
  AddDemo();
  const std::string script = "--keys=idle shot:top.png +down 40 -down idle shot:moved.png esc";
  sg::Ended first = Run({"--headless", script, "DEMO"});
  ASSERT_EQ(first.code, 0) << first.err;
  fs::rename(dir_ / "top.png", dir_ / "top1.png");
  fs::rename(dir_ / "moved.png", dir_ / "moved1.png");
  sg::Ended second = Run({"--headless", script, "DEMO"});
  ASSERT_EQ(second.code, 0) << second.err;
  EXPECT_EQ(Slurp(dir_ / "top1.png"), Slurp(dir_ / "top.png"));
  EXPECT_EQ(Slurp(dir_ / "moved1.png"), Slurp(dir_ / "moved.png"));

  sg::PngImage top, moved;
  ASSERT_EQ(sg::ReadPng(dir_ / "top.png", top), "");
  ASSERT_EQ(sg::ReadPng(dir_ / "moved.png", moved), "");
  EXPECT_EQ(top.width, 720);
  EXPECT_EQ(top.height, 400);
  EXPECT_NE(top.rgb, moved.rgb) << "holding Down moved the view";
  EXPECT_NE(std::count(top.rgb.begin(), top.rgb.end(), top.rgb[0]), long(top.rgb.size()))
      << "the picture is not one colour";
}

TEST_F(Sg, AnExpandedPatternGetsAQuotingHint) {
  AddDemo("A.ANS");
  AddDemo("B.ANS");
  sg::Ended run = Run({"--headless", "A.ANS", "B.ANS"});
  EXPECT_EQ(run.code, 125) << "the run goes on";
  auto err = Lines(run.err);
  ASSERT_EQ(err.size(), 2u) << run.err;
  EXPECT_NE(err[0].find("quote the pattern so that it finds every file: sg --headless '*.ANS'"),
            std::string::npos)
      << err[0];
}

// A pattern with a directory part, as a file manager passes a file: the run
// starts in that directory, so its picture and status row (the file's own
// name) are those of a run started there with the name alone, whatever the
// host path's length, blanks or quotes.
TEST_F(Sg, APatternWithADirectoryShowsWhatARunThereShows) {
  struct Case {
    std::string name;
    fs::path folder;    // under the test's folder
    std::string file;   // the host file written there
    std::string given;  // the last part of the pattern
    bool absolute;
    std::string there;  // the argument of the run started in the folder
  };
  const std::string deep = std::string(60, 'd') + "/" + std::string(60, 'e');
  const Case kCases[] = {
      {"a blank in the folder", "my art", "SMALL.ANS", "SMALL.ANS", false, "SMALL.ANS"},
      {"a long name with a blank", "my art", "Small Picture.ans", "Small Picture.ans", true,
       "SMALLP~1.ANS"},
      {"a wildcard", "my art", "SMALL.ANS", "*.ANS", false, "*.ANS"},
      {"a quote in the folder", "say \"art\"", "SMALL.ANS", "small.ans", true, "SMALL.ANS"},
      {"longer than a DOS command line", deep, "SMALL.ANS", "SMALL.ANS", true, "SMALL.ANS"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir_ / c.folder;
    fs::create_directories(folder);
    std::ofstream(folder / c.file, std::ios::binary) << "hello\r\nworld\r\n";  // status row in view
    const fs::path pattern = (c.absolute ? folder : c.folder) / c.given;
    const std::string far = "--keys=idle shot:" + (dir_ / "far.png").string() + " esc";
    const std::string near = "--keys=idle shot:" + (dir_ / "near.png").string() + " esc";
    sg::Ended from_elsewhere = Run({"--headless", far, "--", pattern.string()});
    EXPECT_EQ(from_elsewhere.code, 0) << from_elsewhere.err;
    sg::Ended from_there = Run({"--headless", near, c.there}, {}, folder);
    ASSERT_EQ(from_there.code, 0) << from_there.err;
    EXPECT_TRUE(Slurp(dir_ / "far.png") == Slurp(dir_ / "near.png")) << "not the same picture";
    fs::remove_all(dir_ / c.folder.begin()->string());
    fs::remove(dir_ / "far.png");
  }
}

// A bare long name reaches the program as its alias, as a path does: cut to
// 8.3 it would name another file of the folder.
TEST_F(Sg, ABareLongNameShowsItsOwnFile) {
  std::ofstream(dir_ / "tall2000.ans", std::ios::binary) << "the short one\r\n";
  std::ofstream(dir_ / "tall20000.ans", std::ios::binary) << "the long one\r\n";
  auto shot = [&](const std::string& name, const std::string& png) {
    sg::Ended run = Run({"--headless", "--keys=idle shot:" + (dir_ / png).string() + " esc", name});
    EXPECT_EQ(run.code, 0) << name << ": " << run.err;
    return Slurp(dir_ / png);
  };
  const std::string bare = shot("tall20000.ans", "bare.png");
  EXPECT_EQ(bare, shot("./tall20000.ans", "path.png"));
  EXPECT_NE(bare, shot("tall2000.ans", "other.png"));
}

TEST_F(Sg, AShotThatCannotBeWrittenSaysSo) {
  AddDemo();
  sg::Ended run = Run({"--headless", "--keys=idle shot:no/such/dir/x.png", "DEMO"});
  EXPECT_EQ(run.code, 73);
  EXPECT_NE(run.err.find("cannot write no/such/dir/x.png"), std::string::npos) << run.err;
  sg::Ended report = Run({"--headless", "--keys=idle esc", "--report-state=no/such/dir/r", "DEMO"});
  EXPECT_EQ(report.code, 73);
  EXPECT_NE(report.err.find("no/such/dir/r"), std::string::npos) << report.err;
}

// Art packs: a pack's files, shown from the pack, are the pictures the same
// files show from a folder (names, aliases and status rows alike).
class SgPack : public Sg {
 protected:
  // The members as files under folder and as the pack at dir_/name.
  void Both(const std::string& name, const fs::path& folder,
            const std::vector<sg::Member>& members) {
    // Members may lie in subfolders, which have to exist before the files can be written.
    for (const sg::Member& m : members) {
      fs::create_directories((folder / m.path).parent_path());
      std::ofstream(folder / m.path, std::ios::binary) << m.bytes;
    }
    sg::WriteArchive(dir_ / name, sg::kZipDeflated, members);
  }
  // A script that takes a numbered shot of each file at rest and then presses enter for the next:
  // for a count of 2, prefix1.png and prefix2.png. The enter after the last file ends the viewer,
  // so count must be the number of files shown.
  std::string Shots(const std::string& prefix, int count) {
    std::string keys = "--keys=";
    for (int i = 1; i <= count; ++i)
      keys += "idle shot:" + (dir_ / (prefix + std::to_string(i) + ".png")).string() + " enter ";
    return keys;
  }
};

// Numbered rows in changing colours: row r gets colour (seed + r) % 8, so seed 6 starts with 36,
// 37, 30. Seeds that differ modulo 8 give pictures that differ from the first row on.
std::string Picture(int seed, int rows) {
  std::string s;
  for (int r = 0; r < rows; ++r)
    s += "\x1b[1;3" + std::to_string((seed + r) % 8) + "mrow " + std::to_string(r) + "\r\n";
  return s;
}

TEST_F(SgPack, APackStepsThroughItsFilesAsAFolderDoes) {
  const std::vector<sg::Member> three = {
      {"DEMO.ANS", Slurp(SG_SOURCE_DIR "/demo/sgdemo.ans")},
      {"Second Picture.ans", Picture(1, 30)},
      {"third.ans", Picture(2, 5)},
  };
  Both("pack.zip", dir_ / "folder", three);
  sg::Ended packed = Run({"--headless", Shots("pack", 3), "pack.zip"});
  ASSERT_EQ(packed.code, 0) << packed.err;
  EXPECT_EQ(packed.err, "");
  sg::Ended unpacked = Run({"--headless", Shots("folder", 3), "*.*"}, {}, dir_ / "folder");
  ASSERT_EQ(unpacked.code, 0) << unpacked.err;
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    std::string shot = Slurp(dir_ / ("pack" + std::to_string(i) + ".png"));
    EXPECT_FALSE(shot.empty());
    EXPECT_TRUE(shot == Slurp(dir_ / ("folder" + std::to_string(i) + ".png"))) << "not the same";
  }
  EXPECT_NE(Slurp(dir_ / "pack1.png"), Slurp(dir_ / "pack2.png"));
}

TEST_F(SgPack, APatternInsideAPackIsThePatternInItsFolder) {
  Both("pack.zip", dir_ / "folder",
       {{"A.ANS", Picture(3, 8)},
        {"B.TXT", "text\r\n"},
        {"sub/C.ANS", Picture(4, 8)},
        {"sub/Long Name.ans", Picture(5, 8)}});
  struct Case {
    std::string pattern;  // after "pack.zip/"
    fs::path folder;      // under dir_/folder
    std::string there;
  };
  const Case kCases[] = {
      {"*.ANS", "", "*.ANS"},
      {"SUB/*.*", "sub", "*.*"},
      {"sub\\c.ans", "sub", "C.ANS"},
      {"sub/Long Name.ans", "sub", "LONGNA~1.ANS"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pattern);
    const std::string shot = "--keys=idle shot:" + (dir_ / "pack1.png").string() + " esc";
    sg::Ended packed = Run({"--headless", shot, "pack.zip/" + c.pattern});
    EXPECT_EQ(packed.code, 0) << packed.err;
    const std::string there_shot = "--keys=idle shot:" + (dir_ / "there1.png").string() + " esc";
    sg::Ended there = Run({"--headless", there_shot, c.there}, {}, dir_ / "folder" / c.folder);
    ASSERT_EQ(there.code, 0) << there.err;
    EXPECT_TRUE(Slurp(dir_ / "pack1.png") == Slurp(dir_ / "there1.png")) << "not the same";
    fs::remove(dir_ / "pack1.png");
  }
}

TEST_F(SgPack, WhatAPackLeavesOutIsNamedAndTheRestShown) {
  sg::WriteArchive(dir_ / "bad.zip", sg::kZipDeflated,
                   {{"../evil.ans", "x"}, {"GOOD.ANS", Picture(6, 3)}, {"GOOD.ANS", "again"}});
  sg::Ended run = Run({"--headless", "--keys=idle esc", "bad.zip"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Lines(run.err),
            (std::vector<std::string>{
                "sg: bad.zip: ../evil.ans: a name that leads out of the archive (\"..\"); left out",
                "sg: bad.zip: GOOD.ANS: given twice; the first one is kept"}));

  // A zip's entry is unpacked at its first read: damage found then is named too.
  std::vector<uint8_t> zip = sg::Make(sg::kZipDeflated, {{"BROKEN.ANS", Picture(1, 40)}});
  zip[30 + 10 + (zip[28] | zip[29] << 8) + 20] ^=
      0x55;  // in its data, past the header's extra field
  std::ofstream(dir_ / "broken.zip", std::ios::binary)
      .write(reinterpret_cast<const char*>(zip.data()), std::streamsize(zip.size()));
  sg::Ended broken = Run({"--headless", "--keys=idle esc", "broken.zip"});
  EXPECT_EQ(broken.code, 0) << broken.err;
  EXPECT_TRUE(broken.err.starts_with("sg: broken.zip: BROKEN.ANS: damaged (")) << broken.err;
  EXPECT_TRUE(broken.err.ends_with("; it is shown blank\n")) << broken.err;
  EXPECT_EQ(Lines(broken.err).size(), 1u) << broken.err;

  sg::Ended no_folder = Run({"--headless", "--keys=idle esc", "bad.zip/NOPE/*.*"});
  EXPECT_EQ(no_folder.code, sg::kExitNoInput);
  EXPECT_EQ(no_folder.err, "sg: bad.zip: no folder NOPE in it\n");
}

// A run of some of a pack's files is told what it leaves out of those
// files and of the whole pack (a bound reached), not of the others.
TEST_F(SgPack, ARunOfSomeFilesOfAPackIsToldOfThemAndOfThePack) {
  sg::WriteArchive(dir_ / "bad.zip", sg::kZipDeflated,
                   {{"../evil.ans", "x"},
                    {"GOOD.ANS", Picture(6, 3)},
                    {"GOOD.ANS", "again"},
                    {"sub/Long Name.ans", Picture(2, 3)},
                    {"sub/Long Name.ans", "again"}});
  std::vector<sg::Member> many = {{"../evil.ans", "x"}, {"A.ANS", Picture(1, 3)}};
  for (int i = 0; i < 4096; ++i) {
    // A named number: g++ 12 at -O3 warns falsely on "F" + a temporary string.
    const std::string number = std::to_string(10000 + i);
    many.push_back({"F" + number + ".ANS", "f"});
  }
  sg::WriteArchive(dir_ / "many.zip", sg::kZipStored, many);
  const std::string evil = ": ../evil.ans: a name that leads out of the archive (\"..\"); left out";
  const std::string good = ": GOOD.ANS: given twice; the first one is kept";
  const std::string sub = ": sub/Long Name.ans: given twice; the first one is kept";
  const std::string bound =
      ": F14094.ANS: more than 4096 entries; it and those after it are left out";
  const fs::path sg_render = SG_BINARY_DIR "/host/sg-render";
  struct Case {
    bool render;  // sg-render, else sg
    std::string file;
    std::vector<std::string> told;  // after the program's name and the pack's
  };
  const Case kCases[] = {
      {false, "bad.zip", {"bad.zip" + evil, "bad.zip" + good, "bad.zip" + sub}},
      {false, "bad.zip/GOOD.ANS", {"bad.zip" + good}},
      {false, "bad.zip/SUB/*.*", {"bad.zip" + sub}},
      {true, "bad.zip/good.ans", {"bad.zip" + good}},
      {true, "bad.zip/SUB/LONGNA~1.ANS", {"bad.zip" + sub}},
      {true, "many.zip/A.ANS", {"many.zip" + bound}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    sg::Ended run = c.render ? RunProgram(sg_render, {c.file, "-o", "x.bin"})
                             : Run({"--headless", "--keys=idle esc", c.file});
    EXPECT_EQ(run.code, 0) << run.err;
    std::vector<std::string> want;
    for (const std::string& line : c.told)
      want.push_back((c.render ? "sg-render: " : "sg: ") + line);
    EXPECT_EQ(Lines(run.err), want);
  }
}

TEST_F(SgPack, SgRenderRendersAFileOfAPackAsTheFileItself) {
  Both("pack.zip", dir_ / "folder",
       {{"A.ANS", Picture(7, 40)}, {"sub/Long Name.ans", Picture(0, 120)}});
  const fs::path sg_render = SG_BINARY_DIR "/host/sg-render";
  struct Case {
    std::string in_pack, in_folder;
  };
  const Case kCases[] = {
      {"pack.zip/A.ANS", "folder/A.ANS"},
      {"pack.zip/sub/Long Name.ans", "folder/sub/Long Name.ans"},
      {"pack.zip/SUB/LONGNA~1.ANS", "folder/sub/Long Name.ans"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in_pack);
    sg::Ended packed = RunProgram(sg_render, {c.in_pack, "-o", "packed.bin"});
    ASSERT_EQ(packed.code, 0) << packed.err;
    sg::Ended plain = RunProgram(sg_render, {c.in_folder, "-o", "plain.bin"});
    ASSERT_EQ(plain.code, 0) << plain.err;
    std::string bin = Slurp(dir_ / "packed.bin");
    EXPECT_GT(bin.size(), 0u);
    EXPECT_TRUE(bin == Slurp(dir_ / "plain.bin")) << "not the same rows";
  }
  sg::Ended pattern = RunProgram(sg_render, {"pack.zip/*.ANS", "-o", "x.bin"});
  EXPECT_EQ(pattern.code, sg::kExitBadCommandLine);
  EXPECT_NE(pattern.err.find("one file of an archive, not a pattern"), std::string::npos)
      << pattern.err;
  // A folder of the pack, by either of its names, as a host folder.
  for (const char* folder : {"pack.zip/sub", "pack.zip/SUB"}) {
    SCOPED_TRACE(folder);
    sg::Ended refused = RunProgram(sg_render, {folder, "-o", "x.bin"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err,
              "sg-render: cannot read " + std::string(folder) + ": a folder, not a file\n");
  }
}

}  // namespace
