#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fault_rules.h"
#include "layout.h"
#include "machine.h"
#include "runtime/dos.h"
#include "temp_dir.h"

namespace sg {
namespace {

namespace fs = std::filesystem;

TEST(RuntimeDos, ArgumentsFromTheCommandTail) {
  struct Case {
    const char* tail;
    std::vector<std::string> words;
  };
  const Case kCases[] = {
      {"", {}},
      {"   \t ", {}},
      {"PIC.ANS", {"PIC.ANS"}},
      {" PIC.ANS 15", {"PIC.ANS", "15"}},
      {"a\tb  c ", {"a", "b", "c"}},
      {"\"my pic.ans\" $1F", {"my pic.ans", "$1F"}},
      {"x\"y z\"w", {"xy zw"}},
      {"\"\" next", {"", "next"}},
      {"\"open to the end", {"open to the end"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.tail);
    Machine m({.ems_pages = 0, .command_tail = c.tail});
    int16_t count = -1;
    std::vector<std::string> words;
    std::string beyond = "?";
    m.Run([&] {
      count = ParamCount();
      char word[128];
      for (int16_t n = 1; n <= count; ++n) {
        ParamStr(n, word, sizeof word);
        words.push_back(word);
      }
      ParamStr(int16_t(count + 1), word, sizeof word);
      beyond = word;
    });
    EXPECT_EQ(count, int16_t(c.words.size()));
    EXPECT_EQ(words, c.words);
    EXPECT_EQ(beyond, "");
  }
}

TEST(RuntimeDos, ParamStrStaysWithinItsBuffer) {
  Machine m({.ems_pages = 0, .command_tail = "ABCDEFGH 2"});
  char word[6];
  std::memset(word, 'z', sizeof word);
  m.Run([&] { ParamStr(1, word, 5); });
  EXPECT_STREQ(word, "ABCD");
  EXPECT_EQ(word[5], 'z');
}

TEST(RuntimeDos, SearchFindsInOrderAndLeavesTheTailAlone) {
  TempDir dir;
  for (const char* name : {"C.ANS", "a.ans", "B.ANS", "notes.txt"}) dir.Write(name, name);
  Machine m({.ems_pages = 0, .command_tail = "*.ANS 7", .directory = dir.path});
  std::vector<std::string> found;
  std::string arg1, arg2;
  bool none = true;
  m.Run([&] {
    char name[13];
    for (bool more = FindFirst("*.ANS", 0x20, name); more; more = FindNext(name))
      found.push_back(name);
    none = FindFirst("*.XYZ", 0x20, name);
    char word[64];
    ParamStr(1, word, sizeof word);
    arg1 = word;
    ParamStr(2, word, sizeof word);
    arg2 = word;
  });
  EXPECT_EQ(found, (std::vector<std::string>{"A.ANS", "B.ANS", "C.ANS"}));
  EXPECT_FALSE(none);
  EXPECT_EQ(arg1, "*.ANS");
  EXPECT_EQ(arg2, "7");
  FarAddress dta = m.dos().dta();
  EXPECT_EQ(dta.seg, layout::kProgramDataSegment);
}

TEST(RuntimeDos, FilesReadInPiecesWithTheirSize) {
  TempDir dir;
  std::string bytes(40000, 0);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
  dir.Write("ART.ANS", bytes);
  Machine m({.ems_pages = 0, .directory = dir.path});
  uint16_t open_error = 1, missing_error = 0;
  uint32_t size = 0;
  std::vector<uint16_t> pieces;
  std::string read_back;
  bool missing_open = true;
  uint16_t long_error = 0;
  bool long_found = true;
  m.Run([&] {
    DosFile f = {};
    open_error = FileOpen(f, "art.ans");
    FarPtr buffer = FarAlloc(32000);
    pieces.push_back(FileRead(f, buffer, 32000));
    size = FileSize(f);  // and back to where it was
    pieces.push_back(FileRead(f, buffer, 32000));
    pieces.push_back(FileRead(f, buffer, 32000));
    for (uint16_t i = 0; i < pieces[1]; ++i) read_back.push_back(char(PeekB(buffer.seg, i)));
    FileClose(f);
    DosFile g = {};
    missing_error = FileOpen(g, "NONE.ANS");
    missing_open = g.open;
    // Too long for DOS: refused whole rather than cut to a name that exists.
    std::string long_name;
    while (long_name.size() < 248) long_name += "./";
    long_name += "ART.ANSX";  // its first 255 characters name ART.ANS
    DosFile h = {};
    long_error = FileOpen(h, long_name.c_str());
    char name[13];
    long_found = FindFirst(long_name.c_str(), 0x20, name);
  });
  EXPECT_EQ(open_error, 0);
  EXPECT_EQ(size, 40000u);
  EXPECT_EQ(pieces, (std::vector<uint16_t>{32000, 8000, 0}));
  EXPECT_EQ(read_back, bytes.substr(32000));
  EXPECT_EQ(m.dos().open_files(), 0u);
  EXPECT_EQ(missing_error, 2);
  EXPECT_FALSE(missing_open);
  EXPECT_EQ(long_error, 3);
  EXPECT_FALSE(long_found);
}

TEST(RuntimeDos, VectorsMemoryAndTimeSlice) {
  Machine m({.ems_pages = 0});
  FarPtr before = {}, after = {}, block = {}, second = {}, huge = {1, 1};
  uint32_t releases = m.time_slice_releases();
  m.Run([&] {
    before = GetIntVec(0x09);
    SetIntVec(0x09, {0x1234, 0x5678});
    after = GetIntVec(0x09);
    SetIntVec(0x09, before);
    block = FarAlloc(32000);
    second = FarAlloc(1);
    huge = FarAlloc(0x100000);
    FarFree(block);
    FarFree(second);
    ReleaseTimeSlice();
  });
  EXPECT_EQ(m.memory().Vector(9), (FarAddress{before.seg, before.off}));
  EXPECT_EQ(after.seg, 0x1234);
  EXPECT_EQ(after.off, 0x5678);
  EXPECT_EQ(block.seg, layout::kHeapFirstSegment);
  EXPECT_EQ(block.off, 0);
  EXPECT_EQ(second.seg, layout::kHeapFirstSegment + 2000);  // 32000 bytes are 2000 paragraphs
  EXPECT_EQ(huge.seg, 0);
  EXPECT_EQ(m.dos().blocks_held(), 0u);
  EXPECT_EQ(m.time_slice_releases(), releases + 1);
}

// The exit procedure, counted, and what reached the console.
SG_STATE int ExitCalls;
void CountingExit() {
  ++ExitCalls;
}
void HaltingExit() {
  ++ExitCalls;
  Halt(9);  // an end from inside the exit procedure must not run it again
}

struct Ending {
  Machine m;
  explicit Ending(const fs::path& dir = {}) : m({.ems_pages = 0, .directory = dir}) {}
  int Run(const std::function<void()>& program) { return m.Run(program); }
  std::string console() { return m.bios().console_text(); }
};

TEST(RuntimeDos, HaltRunsTheExitProcedureOnce) {
  struct Case {
    void (*procedure)();
    int code;
    int calls;
  };
  for (const Case& c : {Case{nullptr, 4, 0}, Case{CountingExit, 4, 1}, Case{HaltingExit, 9, 1}}) {
    Ending e;
    int code = e.Run([&] {
      SetExitProcedure(c.procedure);
      Halt(4);
    });
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(ExitCalls, c.calls);  // still as the run left it
  }
}

TEST(RuntimeDos, FatalErrorReportsAndEndsWithCode2) {
  TempDir dir;
  dir.Write("ART.ANS", "0123456789");
  struct Case {
    const char* what;
    std::function<void()> program;
    std::string line;
  };
  const Case kCases[] = {
      {"read fault",
       [] {
         CurrentMachine().call_faults().Add(faults::ReadFault(2));
         DosFile f = {};
         FileOpen(f, "ART.ANS");
         FarPtr buffer = FarAlloc(16);
         FileRead(f, buffer, 4);
         FileRead(f, buffer, 4);
       },
       "Error: read fault (DOS error 30) reading ART.ANS\n"},
      {"closing twice",
       [] {
         DosFile f = {};
         FileOpen(f, "ART.ANS");
         FileClose(f);
         FileClose(f);
       },
       "Error: invalid handle (DOS error 6) closing a file\n"},
      {"reading a file never opened",
       [] {
         DosFile f = {};
         FileRead(f, FarPtr{0x3010, 0}, 1);
       },
       "Error: invalid handle (DOS error 6) reading a file\n"},
      {"direct call", [] { FatalError(8, "taking memory"); },
       "Error: not enough memory (DOS error 8) taking memory\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Ending e(dir.path);
    int code = e.Run([&] {
      SetExitProcedure(CountingExit);
      c.program();
    });
    EXPECT_EQ(code, 2);
    EXPECT_EQ(ExitCalls, 1);
    EXPECT_EQ(e.console(), c.line);
  }
}

}  // namespace
}  // namespace sg
