// Names that hold a terminal's commands (an ESC sequence, an OSC title, a C1
// CSI as UTF-8 or as a lone byte), in every kind of message that names them:
// what reaches the terminal shows each control character as "?".
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "make_archive.h"
#include "shown_errors.h"
#include "temp_dir.h"

namespace sg {
namespace {

namespace fs = std::filesystem;

const std::string kSg = SG_BINARY_DIR "/host/sg";
const std::string kSgRender = SG_BINARY_DIR "/host/sg-render";

const std::string kEsc = "esc\x1b[31mred.ans", kOsc = "osc\x1b]0;title\x07.ans",
                  kC1 =
                      "c1\x9b"
                      "2J.ans",
                  kUtf8C1 =
                      "u\xc2\x9b"
                      "2J.ans";

TEST(HostileNames, MessagesShowTheirControlCharactersAsQuestionMarks) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> make;
    std::vector<std::string> args;
    std::vector<std::string> said;  // each in standard error
  };
  const std::string unix_text = "A\nB\n";
  const Case kCases[] = {
      {"notes of what files ask for",
       [&](const TempDir& d) {
         for (const std::string& name : {kEsc, kOsc, kC1, kUtf8C1}) d.Write(name, unix_text);
       },
       {kSg, "--headless", "--keys=idle right idle right idle right idle esc", "*"},
       {"sg: esc?[31mred.ans has Unix line ends", "sg: osc?]0;title?.ans has", "sg: c1?2J.ans has",
        "sg: u?2J.ans has"}},
      {"a file sg-render cannot read",
       {},
       {kSgRender, "nope" + kEsc, "-o", "x.png"},
       {"sg-render: cannot read nopeesc?[31mred.ans: no such file\n"}},
      {"a file a batch is given twice",
       [&](const TempDir& d) { d.Write(kOsc, unix_text); },
       {kSgRender, "-o", "out/", kOsc, kOsc},
       {"sg-render: osc?]0;title?.ans is named again; its picture out/osc?]0;title?.ans.png"}},
      {"a pack and what it leaves out",
       [&](const TempDir& d) {
         const std::vector<uint8_t> zip =
             Make(kZipStored, {{"A.ANS", "a"}, {"../" + kOsc, "x"}, {"../" + kUtf8C1, "y"}});
         d.Write("p" + kEsc + ".zip", std::string(zip.begin(), zip.end()));
       },
       {kSg, "--headless", "--keys=idle esc", "p" + kEsc + ".zip"},
       {"sg: pesc?[31mred.ans.zip: ../osc?]0;title?.ans: ",
        "sg: pesc?[31mred.ans.zip: ../u?2J.ans: "}},
      {"a word of the command line", {}, {kSg, "--bogus" + kEsc, "x"}, {"--bogusesc?[31mred.ans"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (c.make) c.make(dir);
    Ended ended = RunToEnd(c.args, {.dir = dir.path});
    for (const std::string& said : c.said)
      EXPECT_NE(ended.err.find(said), std::string::npos) << said << "\nin:\n" << ended.err;
    EXPECT_EQ(ShownLines(ended.err), ended.err) << "control characters reach the terminal";
  }
}

// The name sg is run by is in every message: a link named with an ESC
// sequence to it.
TEST(HostileNames, TheProgramsOwnNameToo) {
  TempDir dir;
  for (const std::string& program : {kSg, kSgRender}) {
    SCOPED_TRACE(program);
    const fs::path link = dir.path / (fs::path(program).filename().string() + "\x1b[1m");
    fs::create_symlink(program, link);
    Ended ended = RunToEnd({link.string(), "--bogus", "x"}, {.dir = dir.path});
    EXPECT_EQ(ended.code, 64);
    EXPECT_TRUE(ended.err.starts_with(fs::path(program).filename().string() + "?[1m: "))
        << ended.err;
    EXPECT_EQ(ShownLines(ended.err), ended.err);
  }
}

// The window's thread and the program's both write to std::cerr: each line
// reaches the terminal whole and shown, none lost or mixed with another.
TEST(HostileNames, LinesFromTwoThreadsStayWhole) {
  static std::stringbuf terminal;  // outlives the buffer std::cerr is given
  std::streambuf* const was = std::cerr.rdbuf(&terminal);
  ShowErrorsAsText();
  constexpr int kLines = 20000;
  auto write = [](const std::string& line) {
    for (int i = 0; i < kLines; ++i) std::cerr << line;
  };
  std::thread other(write, "window: \x1b[2J cleared\n");
  write("program: \x1b]0;title\x07\n");
  other.join();
  std::cerr.rdbuf(was);
  std::istringstream shown(terminal.str());
  int window = 0, program = 0;
  for (std::string line; std::getline(shown, line);) {
    window += line == "window: ?[2J cleared";
    program += line == "program: ?]0;title?";
  }
  EXPECT_EQ(window, kLines);
  EXPECT_EQ(program, kLines);
}

}  // namespace
}  // namespace sg
