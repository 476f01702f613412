// Start-up of the viewer: command line, EMS checks, saving the user's display,
// the file list, and the exits taken before the first file.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "display/vga.h"
#include "driver/driver.h"
#include "driver_harness.h"
#include "ems/ems.h"
#include "fault_rules.h"
#include "runtime/console.h"
#include "runtime/dos.h"

namespace sg::driver_test {
namespace {

struct AttributeCase {
  std::string_view text;
  uint8_t want;
};

TEST(ConvertAttribute, WholeNumbersGiveTheirLowByteAndAnythingElseZero) {
  constexpr AttributeCase kCases[] = {
      {"15", 15},
      {"$1F", 31},
      {"$1f", 31},
      {"300", 44},
      {"-1", 255},
      {"+7", 7},
      {"-$1", 255},
      {"$FFFFFFFF", 255},
      {"$00000000012", 18},  // leading zeros do not count against the width
      {"2147483647", 255},
      {"-2147483648", 0},
      {"0", 0},
      {"abc", 0},
      {"12x", 0},
      {"x12", 0},
      {"+", 0},
      {"-", 0},
      {"$", 0},
      {"+$", 0},
      {"$G", 0},
      {"1F", 0},   // hexadecimal digits need the "$"
      {"$-1", 0},  // the sign comes before the "$"
      {" 15", 0},
      {"15 ", 0},
      {"2147483648", 0},  // out of the signed 32-bit range
      {"-2147483649", 0},
      {"99999999999", 0},
      {"$100000000", 0},  // more than 32 bits
      {"$1FFFFFFFF", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    std::string text(c.text);
    EXPECT_EQ(ConvertAttribute(text.c_str()), c.want);
  }
}

// The failures found before anything is saved leave the display as it was,
// apart from their two lines at the cursor.
TEST(StartUp, ExitsBeforeAnythingIsSaved) {
  struct Case {
    const char* name;
    uint16_t ems_pages;
    const char* command_tail;
    std::string_view message;
  };
  const Case kCases[] = {
      {"no argument, EMS", 40, "", "Usage: SG <filename.[ANS]>"},
      {"no argument, no EMS", 0, "", "Usage: SG <filename.[ANS]>"},
      {"no EMS", 0, "x", "EMS not found."},
      {"no EMS, attribute", 0, "x 15", "EMS not found."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    folder.Write("X.ANS", "x");
    Machine m({.ems_pages = c.ems_pages, .command_tail = c.command_tail, .directory = folder.path});
    MarkUserDisplay(m);
    UserDisplay user = UserDisplay::Of(m);
    int row = CursorRow(m);
    uint8_t msl = m.vga().crtc().maximum_scan_line();

    EXPECT_EQ(m.Run(ViewerMain), 1);
    EXPECT_EQ(m.bios().console_text(), std::string(kTitleLine) + std::string(c.message) + "\n");
    // The square of the title line is the one byte FEh on the screen.
    EXPECT_EQ(RowText(m, row), "Scrollglass V1.30 \xFE by the Scrollglass crew \xFE");
    EXPECT_EQ(RowText(m, row + 1), c.message);
    ExpectScreenBack(m, user, row, 2);
    EXPECT_EQ(m.vga().dac().entries(), user.dac);
    EXPECT_EQ(m.vga().crtc().maximum_scan_line(), msl);
    EXPECT_EQ(m.ems().pages_held(), 0);
  }
}

// Nothing matches: the capacity line, then the user's screen, palette,
// cursor and text mode come back, the two lines are written where the cursor
// stood after the capacity line, and the pages go back to the manager.
TEST(StartUp, NoMatchGivesEverythingBack) {
  struct Case {
    uint16_t ems_pages;
    const char* capacity;
  };
  for (const Case& c : {Case{40, "4000"}, Case{700, "70000"}}) {
    SCOPED_TRACE(c.capacity);
    TempDir folder;
    folder.Write("OTHER.ANS", "x");
    Machine m({.ems_pages = c.ems_pages, .command_tail = "nomatch", .directory = folder.path});
    MarkUserDisplay(m);
    UserDisplay user = UserDisplay::Of(m);
    int row = CursorRow(m);

    EXPECT_EQ(m.Run(ViewerMain), 1);
    EXPECT_EQ(LineCapacity, int32_t(c.ems_pages) * 100);
    EXPECT_EQ(m.bios().console_text(), "You have up to " + std::string(c.capacity) + " lines.\n" +
                                           std::string(kTitleLine) + "Error: file not found\n");
    // The capacity line was written on the screen that is given back, so
    // it is gone; the saved cursor was on the row below it.
    EXPECT_EQ(RowText(m, row + 1), "Scrollglass V1.30 \xFE by the Scrollglass crew \xFE");
    EXPECT_EQ(RowText(m, row + 2), "Error: file not found");
    ExpectScreenBack(m, user, row + 1, 2);
    EXPECT_EQ(CursorRow(m), row + 3);
    EXPECT_EQ(m.vga().dac().entries(), user.dac);
    EXPECT_EQ(UserDisplay::Of(m).vectors, user.vectors);
    EXPECT_EQ(m.vga().crtc().maximum_scan_line(), 0x0F);
    EXPECT_FALSE(m.vga().crtc().cursor_disabled());
    EXPECT_EQ(CursorShape(m), 0x0607);
    EXPECT_EQ(m.ems().pages_held(), 0);
    EXPECT_EQ(m.ems().handles_open(), 0);
  }
}

// A start in the 50-row mode of the 8 x 8 font gets that mode back, with
// cells 8 scan lines high after the transition.
TEST(StartUp, NoMatchGivesThe50RowModeBack) {
  TempDir folder;
  Machine m({.ems_pages = 4, .command_tail = "nomatch", .directory = folder.path});
  int code = m.Run([] {
    SetTextMode(0x03 | kFont8x8);
    ViewerMain();
  });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(SavedTextMode, 0x03 | kFont8x8);
  EXPECT_EQ(m.vga().crtc().maximum_scan_line(), 7);
  EXPECT_EQ(m.memory().Read8((uint32_t(layout::kBiosDataSegment) << 4) + bda::kRowsMinusOne), 49);
}

// EMS that cannot be had, or too little heap: a message, the display as it
// was, nothing left allocated, exit code 1.
TEST(StartUp, ResourcesThatCannotBeHad) {
  enum Trouble { kNoFreePage, kRefused, kNoHeap };
  struct Case {
    Trouble trouble;
    std::string_view message;
  };
  const Case kCases[] = {
      {kNoFreePage, "Error: no free EMS memory."},
      {kRefused, "Error: EMS allocation failed."},
      {kNoHeap, "Error: not enough memory."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    TempDir folder;
    folder.Write("PIC.ANS", "x");
    Machine m({.ems_pages = 40, .command_tail = "PIC", .directory = folder.path});
    if (c.trouble == kRefused) m.call_faults().Add(faults::RefusedAllocation());
    MarkUserDisplay(m);
    UserDisplay user = UserDisplay::Of(m);

    int code = m.Run([&] {
      if (c.trouble == kNoFreePage) {  // another program holds every page
        Regs r{};
        r.ax = 0x4300;
        r.bx = 40;
        Intr(0x67, r);
      }
      if (c.trouble == kNoHeap)
        while (FarAlloc(16000).seg != 0) {
        }
      ViewerMain();
    });
    EXPECT_EQ(code, 1);
    const std::string& console = m.bios().console_text();
    std::string ending = std::string(kTitleLine) + std::string(c.message) + "\n";
    ASSERT_GE(console.size(), ending.size());
    EXPECT_EQ(console.substr(console.size() - ending.size()), ending);
    EXPECT_EQ(m.ems().pages_held(), c.trouble == kNoFreePage ? 40 : 0);
    EXPECT_EQ(m.vga().dac().entries(), user.dac);
    EXPECT_EQ(m.vga().crtc().maximum_scan_line(), 0x0F);
    EXPECT_EQ(UserDisplay::Of(m).vectors, user.vectors);
  }
}

// Everything that start-up leaves for the files to come.
TEST(StartUp, SetsTheViewerUp) {
  struct Case {
    const char* command_tail;
    uint8_t attribute;
  };
  for (const Case& c : {Case{"PIC", 7}, Case{"PIC $1F", 31}, Case{"PIC 300 extra", 44},
                        Case{"PIC 12x", 0}, Case{"PIC \"\"", 7}}) {
    SCOPED_TRACE(c.command_tail);
    TempDir folder;
    folder.Write("PIC.ANS", "x");
    Machine m({.ems_pages = 40, .command_tail = c.command_tail, .directory = folder.path});
    EXPECT_EQ(m.Run(StartUp), 0);
    EXPECT_EQ(DefaultAttr, c.attribute);
    EXPECT_EQ(EmsPages, 40);
    EXPECT_EQ(LineCapacity, 4000);
    EXPECT_NE(ReadBuffer.seg, 0);
    EXPECT_EQ(SavedWhereX, 1);
    EXPECT_EQ(SavedWhereY, 3);  // below the prompt and the capacity line
    EXPECT_EQ(SavedTextMode, 3);
    EXPECT_EQ(FileCount, 1);
  }
}

// How argument 1 becomes the pattern, and what each pattern finds.
TEST(FindArtFiles, PatternsAndTheirMatches) {
  struct Case {
    const char* argument;
    const char* pattern;
    std::set<std::string> names;
  };
  const Case kCases[] = {
      {"PICTURE", "PICTURE.ans", {"PICTURE.ANS"}},
      {"picture", "picture.ans", {"PICTURE.ANS"}},
      {"PICTURE.", "PICTURE.", {"PICTURE"}},
      {"*", "*.ans", {"PICTURE.ANS", "OTHER.ANS"}},
      {"*.*", "*.*", {"PICTURE.ANS", "OTHER.ANS", "PICTURE", "NOTES.TXT"}},
      {"?THER", "?THER.ans", {"OTHER.ANS"}},
      {"ART\\*", "ART\\*.ans", {"DEEP.ANS"}},
      {"A.B/PIC", "A.B/PIC", {"PIC"}},  // a "." in the directory counts
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.argument);
    TempDir folder;
    for (const char* name :
         {"PICTURE.ANS", "OTHER.ANS", "PICTURE", "NOTES.TXT", "ART/DEEP.ANS", "A.B/PIC"})
      folder.Write(name, "x");
    std::filesystem::create_directories(folder.path / "DIR.ANS");  // not a file
    Machine m({.ems_pages = 4, .command_tail = c.argument, .directory = folder.path});
    EXPECT_EQ(m.Run(StartUp), 0);
    EXPECT_STREQ(FileName, c.pattern);
    std::set<std::string> found;
    for (int i = 1; i <= FileCount; ++i) found.insert(FileNames[i]);
    EXPECT_EQ(found, c.names);
    EXPECT_EQ(FileCount, c.names.size());
    EXPECT_EQ(FileNames[0][0], 0);
  }
}

// The names are kept in the order of the directory search, bare, from
// entry 1; the directory of the pattern is kept apart for opening them.
TEST(FindArtFiles, KeepsTheSearchOrderAndTheDirectory) {
  TempDir folder;
  for (const char* name : {"B.ANS", "C.ANS", "A.ANS"})
    folder.Write(std::string("ART/") + name, "x");
  Machine m({.ems_pages = 4, .directory = folder.path});
  std::vector<std::string> search, kept;
  std::string directory;
  m.Run([&] {
    char name[13];
    for (bool found = FindFirst("ART\\*.ANS", 0x20, name); found; found = FindNext(name))
      search.push_back(name);
    strcpy(FileName, "ART\\*.ANS");
    FindArtFiles();
    for (int i = 1; i <= FileCount; ++i) kept.push_back(FileNames[i]);
    directory = FileDirectory;
  });
  EXPECT_EQ(search.size(), 3u);
  EXPECT_EQ(kept, search);
  EXPECT_EQ(directory, "ART\\");
}

// The table holds 255 names; the search stops there.
TEST(FindArtFiles, KeepsAtMost255Names) {
  TempDir folder;
  for (int i = 0; i < 300; ++i) {
    const std::string number = std::to_string(i);
    folder.Write("F" + number + ".ANS", "");
  }
  Machine m({.ems_pages = 4, .directory = folder.path});
  std::vector<std::string> search;
  m.Run([&] {
    char name[13];
    for (bool found = FindFirst("*.ANS", 0x20, name); found; found = FindNext(name))
      search.push_back(name);
    strcpy(FileName, "*.ANS");
    FindArtFiles();
  });
  ASSERT_EQ(search.size(), 300u);
  EXPECT_EQ(FileCount, 255);
  for (int i = 1; i <= 255; ++i) EXPECT_EQ(FileNames[i], search[i - 1]) << i;
  EXPECT_EQ(FileNames[0][0], 0);
}

}  // namespace
}  // namespace sg::driver_test
