#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dos_calls.h"
#include "fault_rules.h"
#include "layout.h"
#include "machine.h"
#include "sauce_record.h"
#include "temp_dir.h"

namespace sg {
namespace {

namespace fs = std::filesystem;

using Names = std::vector<std::string>;

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

struct FindFixture {
  TempDir dir;
  FindFixture() {
    for (const char* name : {"PICTURE.ans", "picture2.ANS", "PICTURE", "A", "B.TXT", "readme.txt",
                             "a very long name.ansi", ".hidden.ans", "ART/IN.ANS", "ART/out.txt"}) {
      fs::create_directories((dir.path / name).parent_path());
      dir.Write(name, name);
    }
    ::mkfifo((dir.path / "fifo.ans").c_str(), 0644);
    fs::create_symlink(dir.path / "nowhere", dir.path / "dangling.ans");
    fs::create_symlink(dir.path / "A", dir.path / "LINK.ANS");
  }
};

TEST(DosFind, WildcardsHaveTheirDosMeaning) {
  struct Case {
    const char* pattern;
    uint8_t mask;
    Names want;
  };
  const Case kCases[] = {
      {"PICTURE.ans", 0x20, {"PICTURE.ANS"}},
      {"picture.ANS", 0x20, {"PICTURE.ANS"}},
      {"PICTURE.", 0x20, {"PICTURE"}},
      {"PICTURE", 0x20, {"PICTURE"}},
      {"?", 0x20, {"A"}},
      {"*", 0x20, {"A", "PICTURE"}},
      {"P?CTURE.*", 0x20, {"PICTURE", "PICTURE.ANS"}},
      {"*.ans", 0x20, {"AVERYL~1.ANS", "LINK.ANS", "PICTURE.ANS", "PICTURE2.ANS"}},
      {"*.*",
       0x20,
       {"A", "AVERYL~1.ANS", "B.TXT", "LINK.ANS", "PICTURE", "PICTURE.ANS", "PICTURE2.ANS",
        "README.TXT"}},
      {"*.*",
       0x10,
       {"A", "ART", "AVERYL~1.ANS", "B.TXT", "LINK.ANS", "PICTURE", "PICTURE.ANS", "PICTURE2.ANS",
        "README.TXT"}},
      {"*.ANS", 0x02, {"AVERYL~1.ANS", "HIDDEN~1.ANS", "LINK.ANS", "PICTURE.ANS", "PICTURE2.ANS"}},
      {"ART\\*.*", 0x20, {"IN.ANS", "OUT.TXT"}},
      {"C:art/*.ANS", 0x20, {"IN.ANS"}},
      {"C:..\\", 0x20, {}},
      // A long host name is also found by its own name, as typed.
      {"a very*.ansi", 0x20, {"AVERYL~1.ANS"}},
      {"A VERY LONG NAME.ANSI", 0x20, {"AVERYL~1.ANS"}},
      {"a?very*", 0x20, {}},  // no "." in the pattern: only names without one
  };
  FindFixture f;
  DosCalls dos(f.dir.path);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(dos.Find(c.pattern, c.mask), c.want);
  }
}

TEST(DosFind, NothingFoundAndBadPaths) {
  FindFixture f;
  DosCalls dos(f.dir.path);
  uint16_t error = 0;
  EXPECT_EQ(dos.Find("NOPE.*", 0x20, &error), Names{});
  EXPECT_EQ(error, 0x02);
  EXPECT_EQ(dos.Find("MISSING\\*.*", 0x20, &error), Names{});
  EXPECT_EQ(error, 0x03);
  EXPECT_EQ(dos.Find("A\\*.*", 0x20, &error), Names{});  // a file is no directory
  EXPECT_EQ(error, 0x03);
  // A FindNext with no search behind the DTA.
  dos.Call(0x1A00, 0, 0, 0x300);
  EXPECT_EQ(dos.Call(0x4F00).ax, 0x12);
}

TEST(DosFind, DtaDescribesTheFile) {
  TempDir dir;
  dir.Write("ART.ANS", std::string(70000, 'x'));
  struct timespec times[2] = {{0, UTIME_OMIT}, {1709649020, 0}};  // 2024-03-05 14:30:20 UTC
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir.path / "ART.ANS").c_str(), times, 0), 0);
  DosCalls dos(dir.path);
  ASSERT_EQ(dos.Find("*.ANS", 0x20), Names{"ART.ANS"});
  const Memory& mem = dos.m.memory();
  uint32_t dta = (uint32_t(DosCalls::kSeg) << 4) + DosCalls::kDta;
  EXPECT_EQ(mem.Read8(dta + 0x15), 0x20);
  EXPECT_EQ(mem.Read16(dta + 0x16), (14 << 11) | (30 << 5) | 10);
  EXPECT_EQ(mem.Read16(dta + 0x18), ((2024 - 1980) << 9) | (3 << 5) | 5);
  EXPECT_EQ(mem.Read16(dta + 0x1A) | (mem.Read16(dta + 0x1C) << 16), 70000);
  EXPECT_EQ(mem.Read8(dta + 0x1E + 7), 0);
}

// A DTA near the end of its segment wraps around to the segment's start, as
// the 8086 forms its addresses, also at the top of memory (FFFF:FFF0), and
// the next call still finds its search there.
TEST(DosFind, ADtaAtTheEndOfItsSegmentWrapsAround) {
  TempDir dir;
  dir.Write("ART.ANS", std::string(70000, 'x'));
  dir.Write("BRT.ANS", "b");
  for (uint16_t seg : {uint16_t(0x2010), uint16_t(0xFFFF)}) {
    SCOPED_TRACE(seg);
    DosCalls dos(dir.path);
    const FarAddress dta{seg, 0xFFF0};
    dos.CallWith("*.ANS", 0x0000);  // the pattern at kSeg:0000
    Regs set{};
    set.ax = 0x1A00;
    set.ds = dta.seg;
    set.dx = dta.off;
    dos.m.Interrupt(0x21, set);
    Regs first = dos.Call(0x4E00, 0, 0x20);
    ASSERT_FALSE(first.carry()) << "error " << first.ax;
    const Memory& mem = dos.m.memory();
    EXPECT_EQ(mem.Read8(dta.Plus(0x15)), 0x20);
    EXPECT_EQ(mem.Read16(dta.Plus(0x1A)) | (mem.Read16(dta.Plus(0x1C)) << 16), 70000);
    EXPECT_EQ(mem.ReadString(dta.Plus(0x1E), 13), "ART.ANS");
    EXPECT_EQ(mem.Read8(FarAddress{seg, 0x000E}), 'A') << "the name at offset 0Eh";
    Regs next = dos.Call(0x4F00);
    ASSERT_FALSE(next.carry()) << "error " << next.ax;
    EXPECT_EQ(mem.ReadString(dta.Plus(0x1E), 13), "BRT.ANS");
  }
}

TEST(DosFind, TwoSearchesInTwoDtasKeepTheirPlace) {
  FindFixture f;
  DosCalls dos(f.dir.path);
  dos.Call(0x1A00, 0, 0, 0x100);
  dos.CallWith("*.ans", 0x4E00, 0x20);
  dos.Call(0x1A00, 0, 0, 0x180);
  dos.CallWith("*.TXT", 0x4E00, 0x20);
  dos.Call(0x1A00, 0, 0, 0x100);
  ASSERT_FALSE(dos.Call(0x4F00).carry());
  EXPECT_EQ(dos.m.memory().ReadString({DosCalls::kSeg, 0x100 + 0x1E}), "LINK.ANS");
  dos.Call(0x1A00, 0, 0, 0x180);
  ASSERT_FALSE(dos.Call(0x4F00).carry());
  EXPECT_EQ(dos.m.memory().ReadString({DosCalls::kSeg, 0x180 + 0x1E}), "README.TXT");
}

// A front end learns how many entries a search matched and how many the
// program was given, so that it can tell what was left.
TEST(DosFind, SearchLogCountsMatchesAndWhatWasReported) {
  FindFixture f;
  DosCalls dos(f.dir.path);
  dos.Call(0x1A00, 0, 0, DosCalls::kDta);
  dos.CallWith("*.ans", 0x4E00, 0x20);
  dos.Call(0x4F00);
  dos.Find("NOPE.*", 0x20);
  dos.Find("*.TXT", 0x20);
  EXPECT_EQ(dos.m.dos().search_log(),
            (std::vector<DosSearchRecord>{{"*.ans", 4, 2}, {"*.TXT", 2, 2}}));
}

TEST(DosNames, LongAndForeignNamesGetAliasesThatOpen) {
  TempDir dir;
  dir.Write("a very long name.ansi", "first");
  dir.Write("a very long nose.ansi", "second");
  dir.Write("caf\xc3\xa9.ans", "third");
  dir.Write("AVERYL~1.ANS", "taken");  // a real 8.3 name: aliases go around it
  DosCalls dos(dir.path);
  EXPECT_EQ(dos.Find("*.*", 0x20),
            (Names{"AVERYL~1.ANS", "AVERYL~2.ANS", "AVERYL~3.ANS", "CAF~1.ANS"}));
  struct Case {
    const char* name;
    const char* contents;
  };
  for (const Case& c : {Case{"AVERYL~1.ANS", "taken"}, Case{"averyl~2.ans", "first"},
                        Case{"AVERYL~3.ANS", "second"}, Case{"CAF~1.ANS", "third"},
                        Case{"a very long nose.ansi", "second"}}) {
    SCOPED_TRACE(c.name);
    uint16_t h = dos.Open(c.name);
    EXPECT_EQ(dos.Read(h, 100), c.contents);
    dos.Call(0x3E00, h);
  }
}

// Names as DOS gives them: upper case, and aliases that keep every character
// a DOS name can hold. Each host file still opens by either of its names.
TEST(DosNames, ReportedAsDosWritesThem) {
  struct Case {
    const char* host;
    const char* dos;
  };
  const Case kCases[] = {
      {"11.ans", "11.ANS"},
      {"lower.ans", "LOWER.ANS"},
      {"Mixed.Ans", "MIXED~1.ANS"},  // "MIXED.ANS" is taken by the host name below
      {"MIXED.ANS", "MIXED.ANS"},
      {"zv-tutorial.ans", "ZV-TUT~1.ANS"},
      {"WZ_-_DJAC.ans", "WZ_-_D~1.ANS"},
      {"a!#$%&'()@^`{}~.ans", "A!#$%&~1.ANS"},
      {"b+,;=[] c.an s", "BC~1.ANS"},  // characters DOS cannot hold are dropped
  };
  TempDir dir;
  Names want;
  for (const Case& c : kCases) {
    dir.Write(c.host, c.host);
    want.push_back(c.dos);
  }
  std::sort(want.begin(), want.end());
  DosCalls dos(dir.path);
  EXPECT_EQ(dos.Find("*.*", 0x20), want);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.host);
    for (std::string name : {std::string(c.dos), std::string(c.host)}) {
      uint16_t h = dos.Open(name);
      EXPECT_EQ(dos.Read(h, 100), c.host) << name;
      dos.Call(0x3E00, h);
    }
  }
}

// Sizes are 32 bits, as DOS holds them: a file of 4 GB or more is not listed
// and does not open. Sparse files, so that nothing is written.
TEST(DosFiles, SizesUpTo4GbAndNoFurther) {
  struct Case {
    const char* name;
    uint64_t size;
    bool listed;
  };
  const Case kCases[] = {
      {"G2.ANS", 2'212'495'360, true},  // 2.06 GB: above the signed range
      {"G4LESS1.ANS", 0xFFFFFFFF, true},
      {"G4.ANS", 0x100000000, false},
      {"G5.ANS", 5'000'000'000, false},
  };
  TempDir dir;
  for (const Case& c : kCases) {
    dir.Write(c.name, "");
    fs::resize_file(dir.path / c.name, c.size);
  }
  DosCalls dos(dir.path);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dos.Find(c.name, 0x20), c.listed ? Names{c.name} : Names{});
    Regs open = dos.CallWith(c.name, 0x3D00);
    if (!c.listed) {
      EXPECT_TRUE(open.carry());
      EXPECT_EQ(open.ax, kDosFileNotFound);
      continue;
    }
    ASSERT_FALSE(open.carry());
    uint32_t dta = (uint32_t(DosCalls::kSeg) << 4) + DosCalls::kDta;
    const Memory& mem = dos.m.memory();
    EXPECT_EQ(mem.Read16(dta + 0x1A) | (uint32_t(mem.Read16(dta + 0x1C)) << 16), c.size);
    Regs end = dos.Call(0x4202, open.ax);
    ASSERT_FALSE(end.carry());
    EXPECT_EQ((uint32_t(end.dx) << 16) | end.ax, c.size);
    dos.Call(0x3E00, open.ax);
  }
  // One that grows past the limit after it was listed no longer opens.
  fs::resize_file(dir.path / "G2.ANS", 0x100000000);
  Regs grown = dos.CallWith("G2.ANS", 0x3D00);
  EXPECT_TRUE(grown.carry());
  EXPECT_EQ(grown.ax, kDosFileNotFound);
}

// A directory's time set back, as for one that has settled: its listing is
// kept, and what happens to the files behind it is not seen until an open.
void Settle(const fs::path& dir) {
  struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
}

// What an open of name gives: the first 100 bytes, or "error N".
std::string Contents(DosCalls& dos, const std::string& name) {
  Regs r = dos.CallWith(name, 0x3D00);
  if (r.carry()) return "error " + std::to_string(r.ax);
  std::string text = dos.Read(r.ax, 100);
  dos.Call(0x3E00, r.ax);
  return text;
}

// An alias stays with its host name while the machine runs, as a VFAT
// directory stores it: files that come sort in around it and take new
// aliases, and the alias of one that went is given to no other. Each step
// changes the folder, then opens names; the folder is settled or not as
// the step says, so that kept listings and fresh ones both are tried.
TEST(DosNames, AliasesStayWithTheirFilesForTheRun) {
  TempDir dir;
  struct Step {
    const char* what;
    std::function<void()> change;
    bool settle;
    std::vector<std::pair<std::string, std::string>> opens;  // name, contents
  };
  const Step kSteps[] = {
      {"listed",
       [&] {
         for (const char* n : {"abcdefgh_b.ans", "abcdefgh_c.ans", "abcdefgh_d.ans"})
           dir.Write(n, n);
       },
       true,
       {{"ABCDEF~1.ANS", "abcdefgh_b.ans"},
        {"ABCDEF~2.ANS", "abcdefgh_c.ans"},
        {"ABCDEF~3.ANS", "abcdefgh_d.ans"}}},
      {"one that sorts first comes",
       [&] { dir.Write("abcdefgh_a.ans", "abcdefgh_a.ans"); },
       false,
       {{"ABCDEF~1.ANS", "abcdefgh_b.ans"},
        {"ABCDEF~2.ANS", "abcdefgh_c.ans"},
        {"ABCDEF~3.ANS", "abcdefgh_d.ans"},
        {"ABCDEF~4.ANS", "abcdefgh_a.ans"}}},
      {"one goes and another comes",
       [&] {
         fs::remove(dir.path / "abcdefgh_b.ans");
         dir.Write("abcdefgh_e.ans", "abcdefgh_e.ans");
       },
       true,
       {{"ABCDEF~1.ANS", "error 2"}, {"ABCDEF~5.ANS", "abcdefgh_e.ans"}}},
      {"the one that went comes back under its name",
       [&] { dir.Write("abcdefgh_b.ans", "again"); },
       false,
       {{"ABCDEF~1.ANS", "again"}}},
      {"renamed: a new name",
       [&] { fs::rename(dir.path / "abcdefgh_c.ans", dir.path / "abcdefgh_z.ans"); },
       true,
       {{"ABCDEF~2.ANS", "error 2"},
        {"ABCDEF~6.ANS", "abcdefgh_c.ans"},
        {"abcdefgh_z.ans", "abcdefgh_c.ans"}}},
      // Written after its alias was given: the host name does not take it.
      {"a host file named as an alias",
       [&] { dir.Write("ABCDEF~3.ANS", "a real 8.3 name"); },
       true,
       {{"ABCDEF~3.ANS", "abcdefgh_d.ans"}, {"ABCDEF~7.ANS", "a real 8.3 name"}}},
  };
  DosCalls dos(dir.path);
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.what);
    step.change();
    if (step.settle) Settle(dir.path);
    for (const auto& [name, contents] : step.opens)
      EXPECT_EQ(Contents(dos, name), contents) << name;
  }
  // The search reports the same names as the opens take.
  EXPECT_EQ(dos.Find("*.*", 0x20), (Names{"ABCDEF~1.ANS", "ABCDEF~3.ANS", "ABCDEF~4.ANS",
                                          "ABCDEF~5.ANS", "ABCDEF~6.ANS", "ABCDEF~7.ANS"}));
}

// A folder changed within the last seconds may change again without its
// times moving on (file systems keep coarse times): its listing is read
// afresh at each search until it has settled, then kept.
TEST(DosNames, AListingIsKeptOnlyOnceItsFolderHasSettled) {
  TempDir dir;
  dir.Write("A.ANS", "a");
  auto listings = std::make_shared<dos_names::Listings>();
  DosCalls dos(dir.path, "", listings);
  EXPECT_EQ(dos.Find("*.*", 0x20), Names{"A.ANS"});
  EXPECT_EQ(dos.Find("*.*", 0x20), Names{"A.ANS"});
  EXPECT_EQ(listings->reads(), 2u);
  Settle(dir.path);
  EXPECT_EQ(dos.Find("*.*", 0x20), Names{"A.ANS"});
  EXPECT_EQ(dos.Find("*.*", 0x20), Names{"A.ANS"});
  EXPECT_EQ(listings->reads(), 3u);
}

// A name that the front end looked up before the machine was made, then
// searched for and opened by the program: the directory is read once.
TEST(DosNames, AFileByPathListsItsDirectoryOnce) {
  TempDir dir;
  for (int i = 0; i < 20; ++i) dir.Write("long name " + std::to_string(i) + ".ans", "x");
  Settle(dir.path);
  auto listings = std::make_shared<dos_names::Listings>();
  std::optional<DosEntry> entry = dos_names::Lookup(*listings, dir.path, "long name 7.ans");
  ASSERT_TRUE(entry);
  DosCalls dos(dir.path, "", listings);
  EXPECT_EQ(dos.Find(entry->dos_name, 0x20), Names{entry->dos_name});
  EXPECT_EQ(Contents(dos, entry->dos_name), "x");
  EXPECT_EQ(listings->reads(), 1u);
}

// A folder of 1,000 files is read once for its names and kinds; a stat is
// made for each entry a search reports (and a link, whose kind the folder
// cannot tell, where it is listed whole or shares the basis of the name
// asked for), never for the folder; a name that is its own DOS name needs no
// listing at all.
TEST(DosNames, AListingStatsWhatASearchFindsNotTheFolder) {
  TempDir dir;
  for (int i = 0; i < 995; ++i) dir.Write("long name " + std::to_string(i) + ".ans", "x");
  dir.Write("SHORT.ANS", "short");
  dir.Write("OTHER.ASC", "other");
  fs::create_directory(dir.path / "SUB");
  fs::create_symlink(dir.path / "SHORT.ANS", dir.path / "LINK.ANS");
  ::mkfifo((dir.path / "PIPE.ANS").c_str(), 0644);
  Settle(dir.path);
  struct Case {
    const char* what;
    std::string pattern;
    bool open;  // opened, else searched
    size_t found;
    size_t reads, stats;  // of the directory, of entries
  };
  const Case kCases[] = {
      {"a search that finds 10", "LONGN~1?.ANS", false, 10, 1, 1 + 10},
      {"a search by a long name", "long name 99*.ans", false, 6, 1, 1 + 6},
      {"a search that finds none", "*.XYZ", false, 0, 1, 1},
      {"every file", "*.*", false, 998, 1, 1 + 998},
      // The long names are most of the folder, which is then named whole.
      {"a search for one alias", "LONGNA~7.ANS", false, 1, 1, 1 + 1},
      {"a search for one long name", "LONG NAME 7.ANS", false, 1, 1, 1 + 1},
      {"a search for a link", "LINK.ANS", false, 1, 1, 1 + 1},
      {"an open of its own DOS name", "SHORT.ANS", true, 1, 0, 1},
      {"an open of a lower-case name", "other.asc", true, 1, 1, 0},
      // A stat of whether a file of that name is there to need no listing.
      {"an open of an alias (no host file of that name)", "LONGNA~7.ANS", true, 1, 1, 1 + 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    auto listings = std::make_shared<dos_names::Listings>();
    DosCalls dos(dir.path, "", listings);
    if (c.open) {
      dos.Call(0x3E00, dos.Open(c.pattern));
    } else {
      EXPECT_EQ(dos.Find(c.pattern, 0x20).size(), c.found);
    }
    EXPECT_EQ(listings->reads(), c.reads);
    EXPECT_EQ(listings->stats(), c.stats);
  }
}

// Where a folder is not listed whole, a name is looked up by naming only
// the names whose aliases can take part in its own: each must get the DOS
// name a listing of the whole folder gives it, by its host name and by its
// DOS name, in a search for it, and keep it once the whole folder is named.
// Bases that clash past ~9 (ABCDE~10, ABCD~100), 8.3 names in the way, names
// that differ only in case, hidden names, no extension or no base, links,
// a folder, names DOS sees none of.
TEST(DosNames, ANameLookedUpAloneGetsTheAliasOfTheWholeListing) {
  TempDir dir;
  std::vector<std::string> names;
  auto add = [&](const std::string& n) {
    names.push_back(n);
    dir.Write(n, n);
  };
  char n[64];
  for (int i = 0; i < 12; ++i) {
    std::snprintf(n, sizeof n, "abcdefgh_%02d.ans", i);
    add(n);
    std::snprintf(n, sizeof n, "abcdexyz_%02d.ans", i);
    add(n);
  }
  for (int i = 0; i < 101; ++i) {
    std::snprintf(n, sizeof n, "abcdzzzz_%03d.ans", i);
    add(n);
  }
  for (const char* name :
       {"abcd efgh.ans", "ab cd.ans", "abcd.ans x", "ABCDEF~3.ANS", "abcde~11.ans", "ABCD~100.ANS",
        "abcdefgh.a+n+s", ".abcdefgh.ans", "DUP.ANS", "dup.ans", "Dup~1.ans", "file.ans", "+++.ans",
        "+.ans", "long name without extension", "LONGNA~1", "abcdefgh", "short.asc"})
    add(name);
  // Names of bases of their own, so that the clashing ones are a few of many.
  for (int i = 0; i < 400; ++i) {
    std::snprintf(n, sizeof n, "zz%03d long name.ans", i);
    add(n);
  }
  fs::create_directory(dir.path / "abcdefgh folder.ans");
  fs::create_symlink(dir.path / "short.asc", dir.path / "abcdefgh link.ans");
  fs::create_symlink(dir.path / "nowhere", dir.path / "abcdefgh dangling.ans");
  ::mkfifo((dir.path / "abcdefgh fifo.ans").c_str(), 0644);

  std::map<std::string, std::string> whole;  // host name -> DOS name
  for (const DosEntry& e : dos_names::List(dir.path))
    whole[std::string(dos_names::HostName(e))] = e.dos_name;
  ASSERT_EQ(whole.size(), names.size() + 2);
  // The folder and the link take part; the dangling link and the FIFO not.
  EXPECT_EQ(whole.count("abcdefgh dangling.ans") + whole.count("abcdefgh fifo.ans"), 0u);
  // The fixture reaches the clashes: past ~9 into another basis's numbers,
  // and past ~99 around an 8.3 name.
  EXPECT_EQ(whole["abcdexyz_09.ans"], "ABCDE~20.ANS");
  EXPECT_EQ(whole["abcdzzzz_099.ans"], "ABCD~101.ANS");

  auto listed = [&](dos_names::Listings& listings) {
    std::map<std::string, std::string> named;
    for (const DosEntry& e : listings.Of(dir.path))
      named[std::string(dos_names::HostName(e))] = e.dos_name;
    return named;
  };
  for (bool settled : {false, true}) {
    if (settled) Settle(dir.path);
    for (const auto& [host, dos_name] : whole) {
      if (host.starts_with("zz") && !host.starts_with("zz1")) continue;
      SCOPED_TRACE(host + (settled ? ", settled" : ""));
      dos_names::Listings by_host, by_dos;
      std::optional<DosEntry> e = dos_names::Lookup(by_host, dir.path, host);
      ASSERT_TRUE(e);
      EXPECT_EQ(e->dos_name, dos_name);
      e = dos_names::Lookup(by_dos, dir.path, dos_name);
      ASSERT_TRUE(e);
      EXPECT_EQ(dos_names::HostName(*e), host);
      EXPECT_EQ(listed(by_host), whole);
      // A search for it reports what it reports where the folder is named.
      auto alone = std::make_shared<dos_names::Listings>();
      auto named = std::make_shared<dos_names::Listings>();
      named->Of(dir.path);
      for (const std::string& pattern : {dos_name, Upper(host)}) {
        DosCalls a(dir.path, "", alone), b(dir.path, "", named);
        EXPECT_EQ(a.Find(pattern, 0x12), b.Find(pattern, 0x12)) << pattern;
      }
      EXPECT_EQ(listed(*alone), whole);
    }
  }
}

// Names that lead to something other than a regular file by the time the
// program opens them (the listing kept from before), and files that read on
// past their size: an open never waits, and reads end at the size the file
// had at its open, as a DOS directory entry holds it.
TEST(DosFiles, OnlyRegularFilesAreReadAndNoFurtherThanTheirSize) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&target)> before_open, after_open;
    std::string want;  // what the open and a read of 100 give
  };
  const Case kCases[] = {
      {"a FIFO by now",
       [](const fs::path& t) {
         fs::remove(t);
         ::mkfifo(t.c_str(), 0644);
       },
       {},
       "error 2"},
      {"a link to a device by now",
       [](const fs::path& t) {
         fs::remove(t);
         fs::create_symlink("/dev/zero", t);
       },
       {},
       "error 2"},
      {"a directory by now",
       [](const fs::path& t) {
         fs::remove(t);
         fs::create_directory(t);
       },
       {},
       "error 2"},
      {"grown after the open",
       {},
       [](const fs::path& t) { std::ofstream(t, std::ios::app) << "more"; },
       "first"},
      {"cut after the open", {}, [](const fs::path& t) { fs::resize_file(t, 2); }, "fi"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::create_directory(dir.path / "o");
    const fs::path target = dir.path / "o/b.ans";
    dir.Write("o/b.ans", "first");
    fs::create_symlink(target, dir.path / "B.ANS");
    Settle(dir.path);
    DosCalls dos(dir.path);
    ASSERT_EQ(dos.Find("B.ANS", 0x20), Names{"B.ANS"});
    if (c.before_open) c.before_open(target);
    // Should an open wait for a writer after all, one comes, so that the
    // case fails instead of hanging.
    std::atomic<bool> opened{false};
    std::thread writer([&] {
      for (int i = 0; i < 300 && !opened; ++i) {
        int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
          ::close(fd);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    Regs r = dos.CallWith("B.ANS", 0x3D00);
    opened = true;
    writer.join();
    if (r.carry()) {
      EXPECT_EQ("error " + std::to_string(r.ax), c.want);
      continue;
    }
    if (c.after_open) c.after_open(target);
    EXPECT_EQ(dos.Read(r.ax, 100) + dos.Read(r.ax, 100), c.want);
    dos.Call(0x3E00, r.ax);
  }
}

// A file that states a size of 0 and reads on (a /proc file, which no seek
// sizes either) is as long as its reads at the open give, up to 16 MB, and
// keeps that length and those bytes while open; one whose reads fail does
// not open, with the read fault as its error.
TEST(DosFiles, AFileThatStatesNoSizeIsAsLongAsItsReadsGive) {
  const std::string version = Slurp("/proc/version");
  ASSERT_FALSE(version.empty());
  struct Case {
    const char* target;
    int64_t size;       // from a seek to the end; -1: the open fails
    std::string first;  // the first bytes read
  };
  const Case kCases[] = {
      {"/proc/version", int64_t(version.size()), version.substr(0, 100)},
      {"/proc/self/pagemap", 16 << 20, ""},
      {"/proc/self/mem", -1, ""},
      {"empty", 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.target);
    TempDir dir;
    dir.Write("empty", "");
    fs::create_symlink(c.target, dir.path / "A.ANS");
    DosCalls dos(dir.path);
    Regs open = dos.CallWith("A.ANS", 0x3D00);
    if (c.size < 0) {
      EXPECT_TRUE(open.carry());
      EXPECT_EQ(open.ax, kDosReadFault);
      continue;
    }
    ASSERT_FALSE(open.carry()) << "error " << open.ax;
    EXPECT_EQ(dos.Read(open.ax, uint16_t(c.first.size())), c.first);
    Regs end = dos.Call(0x4202, open.ax);
    ASSERT_FALSE(end.carry()) << "error " << end.ax;
    EXPECT_EQ((int64_t(end.dx) << 16) | end.ax, c.size);
    EXPECT_EQ(dos.Read(open.ax, 100), "");
    Regs back = dos.Call(0x4200, open.ax);
    ASSERT_FALSE(back.carry());
    std::string all;
    for (std::string part; !(part = dos.Read(open.ax, 0xFFFF)).empty();) all += part;
    EXPECT_EQ(int64_t(all.size()), c.size);
    EXPECT_EQ(all.substr(0, c.first.size()), c.first);
  }
}

TEST(DosNames, EveryNameFoundInTheCorpusOpensToItsFile) {
  if (!fs::is_directory(SG_CORPUS_DIR))
    GTEST_SKIP() << "no corpus at " SG_CORPUS_DIR " (configure with -DSG_CORPUS_DIR=...)";
  DosCalls dos(SG_CORPUS_DIR);
  dos.Call(0x1A00, 0, 0, DosCalls::kDta);
  uint32_t dta = (uint32_t(DosCalls::kSeg) << 4) + DosCalls::kDta;
  std::set<std::string> seen;
  size_t found = 0;
  for (Regs r = dos.CallWith("*.*", 0x4E00, 0x20); !r.carry(); r = dos.Call(0x4F00)) {
    std::string name = dos.DtaName();
    SCOPED_TRACE(name);
    ++found;
    EXPECT_LE(name.size(), 12u);
    EXPECT_TRUE(seen.insert(Upper(name)).second) << "reported twice";
    uint32_t size = dos.m.memory().Read16(dta + 0x1A) | (dos.m.memory().Read16(dta + 0x1C) << 16);
    Regs open = dos.CallWith(name, 0x3D00);
    ASSERT_FALSE(open.carry()) << "error " << open.ax;
    Regs end = dos.Call(0x4202, open.ax);
    EXPECT_EQ((uint32_t(end.dx) << 16) | end.ax, size);
    dos.Call(0x3E00, open.ax);
  }
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(SG_CORPUS_DIR))
    if (e.is_regular_file() && e.path().filename().native()[0] != '.') ++files;
  EXPECT_EQ(found, files);
}

TEST(DosFiles, ReadInPiecesSeekAndClose) {
  TempDir dir;
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes.push_back(char('a' + i % 26));
  dir.Write("ART.ANS", bytes);
  fs::create_directory(dir.path / "SUB");
  dir.Write("SUB/INNER.ANS", "inner");
  DosCalls dos(dir.path);
  uint16_t h = dos.Open("art.ans");
  EXPECT_GE(h, Dos::kFirstFileHandle);
  EXPECT_EQ(dos.Read(h, 300), bytes.substr(0, 300));
  EXPECT_EQ(dos.Read(h, 300), bytes.substr(300, 300));
  EXPECT_EQ(dos.Read(h, 600), bytes.substr(600));
  EXPECT_EQ(dos.Read(h, 600), "");

  struct Seek {
    uint8_t origin;
    int32_t offset;
    uint32_t want;
  };
  for (const Seek& s : {Seek{0, 10, 10}, Seek{1, 5, 15}, Seek{1, -15, 0}, Seek{2, 0, 1000},
                        Seek{2, -1, 999}, Seek{0, 5000, 5000}}) {
    SCOPED_TRACE(s.offset);
    Regs r = dos.Call(uint16_t(0x4200 | s.origin), h, uint16_t(uint32_t(s.offset) >> 16),
                      uint16_t(s.offset));
    ASSERT_FALSE(r.carry());
    EXPECT_EQ((uint32_t(r.dx) << 16) | r.ax, s.want);
  }
  dos.Call(0x4200, h, 0, 998);
  EXPECT_EQ(dos.Read(h, 10), bytes.substr(998));
  EXPECT_EQ(dos.m.dos().open_files(), 1u);
  EXPECT_FALSE(dos.Call(0x3E00, h).carry());
  EXPECT_EQ(dos.m.dos().open_files(), 0u);

  uint16_t inner = dos.Open("C:sub\\inner.ans");
  EXPECT_EQ(dos.Read(inner, 10), "inner");
  uint16_t again = dos.Open((dir.path / "SUB/INNER.ANS").string());  // absolute
  EXPECT_EQ(dos.Read(again, 10), "inner");
}

// A read goes into DS:DX and on up to the end of that segment, never past
// it (nor around to its start, nor past the end of memory at FFFF:FFFF):
// no more than CX, the segment's room and what is left of the file.
TEST(DosFiles, AReadStaysInsideItsBufferSegment) {
  std::string bytes(70000, 0);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i % 200);
  TempDir dir;
  dir.Write("ART.ANS", bytes);
  struct EdgeRead {
    uint16_t ds, dx, cx;
    uint32_t from;  // the file's position
    uint16_t want;  // AX: the bytes read
  };
  const EdgeRead kReads[] = {
      {0x1000, 0x0000, 0xFFFF, 0, 0xFFFF}, {0x1000, 0x0001, 0xFFFF, 0, 0xFFFF},
      {0x1000, 0x0002, 0xFFFF, 0, 0xFFFE}, {0x1000, 0xFFF0, 0xFFFF, 0, 0x0010},
      {0x1000, 0xFFFF, 0xFFFF, 0, 0x0001}, {0x1000, 0xFFFF, 0x0000, 0, 0x0000},
      {0x1000, 0x8000, 0x9000, 0, 0x8000}, {0xFFFF, 0x0000, 0xFFFF, 0, 0xFFFF},
      {0xFFFF, 0xFFF0, 0xFFFF, 0, 0x0010}, {0xFFFF, 0xFFFF, 0xFFFF, 0, 0x0001},
      {0x0000, 0xFFF8, 0x0100, 0, 0x0008}, {0x1000, 0x0000, 0xFFFF, 69995, 5},
      {0x1000, 0xFFF0, 0xFFFF, 69995, 5},  {0x1000, 0x0000, 0xFFFF, 70000, 0},
      {0x1000, 0x0000, 0xFFFF, 90000, 0},
  };
  constexpr uint8_t kUntouched = 0xEE;  // no byte of the file
  for (const EdgeRead& e : kReads) {
    SCOPED_TRACE(testing::Message() << std::hex << e.ds << ":" << e.dx << " CX=" << e.cx << std::dec
                                    << " from " << e.from);
    DosCalls dos(dir.path);
    uint16_t h = dos.Open("ART.ANS");
    dos.Call(0x4200, h, uint16_t(e.from >> 16), uint16_t(e.from));
    Memory& memory = dos.m.memory();
    std::fill_n(memory.data(), Memory::kSize, kUntouched);
    Regs r{};
    r.ax = 0x3F00;
    r.bx = h;
    r.cx = e.cx;
    r.ds = e.ds;
    r.dx = e.dx;
    dos.m.dos().Int21(r);  // straight in: the vectors are filled over too
    ASSERT_FALSE(r.carry()) << "error " << r.ax;
    EXPECT_EQ(r.ax, e.want);
    const uint32_t at = FarAddress{e.ds, e.dx}.linear();
    uint32_t changed_outside = 0;
    for (uint32_t i = 0; i < Memory::kSize; ++i)
      changed_outside += (i < at || i >= at + r.ax) && memory.data()[i] != kUntouched;
    EXPECT_EQ(changed_outside, 0u);
    if (r.ax == e.want) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory.data()) + at, r.ax),
                bytes.substr(std::min<size_t>(e.from, bytes.size()), r.ax));
    }
  }
}

TEST(DosFiles, Errors) {
  FindFixture f;
  f.dir.Write("SECRET.ANS", "x");
  f.dir.Write("GONE.ANS", "x");
  DosCalls dos(f.dir.path);
  dos.m.call_faults().Add(faults::Denied("secret.ans"));
  dos.m.call_faults().Add(faults::Vanished("GONE.ANS"));
  EXPECT_EQ(dos.Find("GONE.ANS", 0x20), Names{"GONE.ANS"});

  struct Case {
    const char* name;
    uint16_t ax;
    uint16_t error;
  };
  const Case kCases[] = {
      {"NOPE.ANS", 0x3D00, 0x02},     {"NOPE\\A.ANS", 0x3D00, 0x03}, {"ART", 0x3D00, 0x05},
      {"PICTURE.ans", 0x3D01, 0x05},  {"PICTURE.ans", 0x3D02, 0x05}, {"PICTURE.ans", 0x3D07, 0x0C},
      {"SECRET.ANS", 0x3D00, 0x05},   {"GONE.ANS", 0x3D00, 0x02},    {"fifo.ans", 0x3D00, 0x02},
      {"dangling.ans", 0x3D00, 0x02}, {"*.ANS", 0x3D00, 0x02},
  };
  std::vector<DosOpenRecord> log;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Regs r = dos.CallWith(c.name, c.ax);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, c.error);
    log.push_back({c.name, c.error});
  }
  EXPECT_EQ(dos.m.dos().open_log(), log);
  for (uint16_t ax : {0x3E00, 0x3F00, 0x4200}) {
    SCOPED_TRACE(ax);
    Regs r = dos.Call(ax, 9);  // a handle that is not open
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, 0x06);
  }
  uint16_t h = dos.Open("A");
  Regs bad_origin = dos.Call(0x4203, h);
  EXPECT_TRUE(bad_origin.carry());
  EXPECT_EQ(bad_origin.ax, 0x01);
  Regs before_start = dos.Call(0x4201, h, 0xFFFF, 0xFFF0);
  EXPECT_TRUE(before_start.carry());
  EXPECT_EQ(before_start.ax, 0x19);
  EXPECT_TRUE(dos.Call(0x4100).carry());  // a function this DOS does not have
}

// What a front end hears of the program's opens: the name, the error and
// the host file behind the name.
TEST(DosFiles, ObserverHearsEveryOpen) {
  struct Heard : MachineObserver {
    std::vector<std::pair<DosOpenRecord, fs::path>> opens;
    void OnFileOpened(Machine&, const DosOpenRecord& record, const fs::path& host) override {
      opens.emplace_back(record, host);
    }
  } heard;
  TempDir dir;
  dir.Write("ART.ANS", "x");
  dir.Write("SECRET.ANS", "x");
  DosCalls dos(dir.path);
  dos.m.SetObserver(&heard);
  dos.m.call_faults().Add(faults::Denied("SECRET.ANS"));
  dos.Open("art.ans");
  dos.CallWith("SECRET.ANS", 0x3D00);
  dos.CallWith("NOPE.ANS", 0x3D00);
  ASSERT_EQ(heard.opens.size(), 3u);
  EXPECT_EQ(heard.opens[0].first, (DosOpenRecord{"art.ans", 0}));
  EXPECT_EQ(heard.opens[0].second, dir.path / "ART.ANS");
  EXPECT_EQ(heard.opens[1].first, (DosOpenRecord{"SECRET.ANS", kDosAccessDenied}));
  EXPECT_EQ(heard.opens[1].second, dir.path / "SECRET.ANS");
  EXPECT_EQ(heard.opens[2].first, (DosOpenRecord{"NOPE.ANS", kDosFileNotFound}));
  EXPECT_TRUE(heard.opens[2].second.empty());
}

TEST(DosFiles, TooManyOpenFiles) {
  TempDir dir;
  dir.Write("A.ANS", "a");
  DosCalls dos(dir.path);
  for (uint16_t h = Dos::kFirstFileHandle; h < Dos::kHandleCount; ++h)
    EXPECT_EQ(dos.Open("A.ANS"), h);
  Regs r = dos.CallWith("A.ANS", 0x3D00);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 0x04);
  dos.Call(0x3E00, 7);
  EXPECT_EQ(dos.Open("A.ANS"), 7);
}

TEST(DosFiles, ReadFaultOnTheKthRead) {
  TempDir dir;
  dir.Write("A.ANS", "abcdef");
  DosCalls dos(dir.path);
  dos.m.call_faults().Add(faults::ReadFault(2));
  uint16_t h = dos.Open("A.ANS");
  EXPECT_EQ(dos.Read(h, 2), "ab");
  Regs r = dos.Call(0x3F00, h, 2, 0x200);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 0x1E);
  EXPECT_EQ(dos.m.dos().last_read_fault(), 2u);  // where in the file, for the message
  EXPECT_EQ(dos.Read(h, 2), "cd");               // the failed read took nothing
}

TEST(DosMemory, BlocksFirstFitAndFailure) {
  TempDir dir;
  DosCalls dos(dir.path);
  constexpr uint16_t kArena = layout::kHeapEndSegment - layout::kHeapFirstSegment;
  Regs a = dos.Call(0x4800, 0x1000);
  ASSERT_FALSE(a.carry());
  EXPECT_EQ(a.ax, layout::kHeapFirstSegment);
  Regs b = dos.Call(0x4800, 0x0800);
  EXPECT_EQ(b.ax, layout::kHeapFirstSegment + 0x1000);
  Regs too_big = dos.Call(0x4800, kArena);
  EXPECT_TRUE(too_big.carry());
  EXPECT_EQ(too_big.ax, 0x08);
  EXPECT_EQ(too_big.bx, kArena - 0x1800);

  Regs free_a{};
  free_a.ax = 0x4900;
  free_a.es = a.ax;
  dos.m.Interrupt(0x21, free_a);
  EXPECT_FALSE(free_a.carry());
  EXPECT_EQ(dos.Call(0x4800, 0x0100).ax, layout::kHeapFirstSegment);  // the freed hole
  Regs again = free_a;
  again.ax = 0x4900;
  again.es = 0x1234;
  dos.m.Interrupt(0x21, again);
  EXPECT_TRUE(again.carry());
  EXPECT_EQ(again.ax, 0x09);

  // Resizing: the block first placed at the front can grow up to b.
  Regs grow{};
  grow.ax = 0x4A00;
  grow.es = layout::kHeapFirstSegment;
  grow.bx = 0x1001;
  dos.m.Interrupt(0x21, grow);
  EXPECT_TRUE(grow.carry());
  EXPECT_EQ(grow.ax, 0x08);
  EXPECT_EQ(grow.bx, 0x1000);
  grow.ax = 0x4A00;
  grow.bx = 0x1000;
  dos.m.Interrupt(0x21, grow);
  EXPECT_FALSE(grow.carry());
  EXPECT_EQ(dos.m.dos().blocks_held(), 2u);
}

TEST(DosProgram, PspTailVectorsAndDta) {
  TempDir dir;
  DosCalls dos(dir.path, "PIC.ANS 15");
  EXPECT_EQ(dos.Call(0x6200).bx, layout::kPspSegment);
  const Memory& mem = dos.m.memory();
  uint32_t psp = uint32_t(layout::kPspSegment) << 4;
  EXPECT_EQ(mem.Read16(psp), 0x20CD);
  EXPECT_EQ(mem.Read8(psp + 0x80), 10);
  EXPECT_EQ(mem.ReadString({layout::kPspSegment, 0x81}, 10), "PIC.ANS 15");
  EXPECT_EQ(mem.Read8(psp + 0x81 + 10), 0x0D);
  EXPECT_FALSE(dos.m.dos().tail_truncated());

  Regs dta = dos.Call(0x2F00);
  EXPECT_EQ(dta.es, layout::kPspSegment);
  EXPECT_EQ(dta.bx, 0x80);

  dos.Call(0x2509, 0, 0, 0x0123);  // DS is kSeg
  Regs v = dos.Call(0x3509);
  EXPECT_EQ(v.es, DosCalls::kSeg);
  EXPECT_EQ(v.bx, 0x0123);
  EXPECT_EQ(dos.m.memory().Vector(9), (FarAddress{DosCalls::kSeg, 0x0123}));
}

TEST(DosProgram, LongTailIsCutAndReported) {
  TempDir dir;
  DosCalls dos(dir.path, std::string(200, 'x'));
  EXPECT_TRUE(dos.m.dos().tail_truncated());
  uint32_t psp = uint32_t(layout::kPspSegment) << 4;
  EXPECT_EQ(dos.m.memory().Read8(psp + 0x80), 126);
  EXPECT_EQ(dos.m.memory().Read8(psp + 0x81 + 126), 0x0D);
}

TEST(DosProgram, EachRunStartsWithFilesClosedAndMemoryFree) {
  TempDir dir;
  dir.Write("A.ANS", "a");
  DosCalls dos(dir.path);
  int code = dos.m.Run([&] {
    dos.Open("A.ANS");
    dos.Call(0x4800, 0x10);
    dos.Call(0x1A00, 0, 0, 0x40);
    dos.Call(0x4C03);
  });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(dos.m.dos().open_files(), 1u);
  dos.m.Run([] {});
  EXPECT_EQ(dos.m.dos().open_files(), 0u);
  EXPECT_EQ(dos.m.dos().blocks_held(), 0u);
  EXPECT_EQ(dos.m.dos().dta(), (FarAddress{layout::kPspSegment, 0x80}));
}

TEST(DosFiles, MemoryFileOpensByItsNameWithItsOwnPositionEachTime) {
  TempDir dir;
  dir.Write("HOST.ANS", "host");
  DosCalls dos(dir.path);
  std::vector<uint8_t> bytes(40000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
  dos.m.dos().SetMemoryFile("Art.ans", bytes);
  std::string want(bytes.begin(), bytes.end());

  uint16_t a = dos.Open("ART.ANS");
  uint16_t b = dos.Open("art.ans");
  EXPECT_NE(a, b);
  EXPECT_EQ(dos.Read(a, 30000), want.substr(0, 30000));
  EXPECT_EQ(dos.Read(b, 100), want.substr(0, 100));
  EXPECT_EQ(dos.Read(a, 30000), want.substr(30000));
  Regs end = dos.Call(0x4202, b, 0, 0);
  ASSERT_FALSE(end.carry());
  EXPECT_EQ((uint32_t(end.dx) << 16) | end.ax, 40000u);
  EXPECT_FALSE(dos.Call(0x3E00, a).carry());
  EXPECT_FALSE(dos.Call(0x3E00, b).carry());
  EXPECT_EQ(dos.m.dos().open_files(), 0u);

  // Other names still reach the host's files; writing is refused as for them.
  EXPECT_EQ(dos.Read(dos.Open("host.ans"), 10), "host");
  EXPECT_EQ(dos.CallWith("ART.ANS", 0x3D01).ax, kDosAccessDenied);
  dos.m.dos().SetMemoryFile("", {});
  Regs gone = dos.CallWith("ART.ANS", 0x3D00);
  EXPECT_TRUE(gone.carry());
  EXPECT_EQ(gone.ax, kDosFileNotFound);
}

// Each line feed of the text as CR LF, the rest as it is.
std::string Served(const std::string& file) {
  size_t text = std::min(file.find('\x1a'), file.size());
  std::string out;
  for (size_t i = 0; i < file.size(); ++i) {
    if (file[i] == '\n' && i < text) out += '\r';
    out += file[i];
  }
  return out;
}

// The holes of a sparse file read as NULs, which hold no line end: the scan
// of its text skips them unread.
TEST(DosLineEnds, TheHolesOfASparseFileAreNotRead) {
  TempDir dir;
  constexpr uint64_t kSize = 64 << 20;
  dir.Write("ART.ANS", "AB\nCD");
  fs::resize_file(dir.path / "ART.ANS", kSize - 4);
  std::ofstream(dir.path / "ART.ANS", std::ios::binary | std::ios::app) << "\nEF\n";
  struct stat st;
  ASSERT_EQ(::stat((dir.path / "ART.ANS").c_str(), &st), 0);
  if (uint64_t(st.st_blocks) * 512 > (4 << 20)) GTEST_SKIP() << "no sparse files here";
  DosCalls dos(dir.path);
  dos.m.dos().SetServeUnixLineEnds(true);
  uint16_t h = dos.Open("ART.ANS");
  EXPECT_LT(dos.m.dos().line_end_bytes_read(), uint64_t(1 << 20));
  Regs end = dos.Call(0x4202, h);
  EXPECT_EQ((uint64_t(end.dx) << 16) | end.ax, kSize + 3);
  EXPECT_EQ(dos.Read(h, 10), "");
  dos.Call(0x4200, h);
  EXPECT_EQ(dos.Read(h, 8), std::string("AB\r\nCD\0\0", 8));
  dos.Call(0x4202, h, 0xFFFF, uint16_t(-7));
  EXPECT_EQ(dos.Read(h, 10), std::string("\0\r\nEF\r\n", 7));
}

// Reads in pieces of every size, seeks to every place, and the size from the
// end: all of them agree with the bytes served, with the setting on; with it
// off the file is served as it is.
TEST(DosLineEnds, ReadsSeeksAndSizeAgreeWithTheBytesServed) {
  const std::string record = SauceRecordBytes(0x01);
  struct LineEndCase {
    const char* name;
    std::string file;
    bool served_as_crlf;
  };
  const LineEndCase kCases[] = {
      {"LF only", "AB\nCD\n\nEF", true},
      {"LF only, first and last", "\nAB\n", true},
      {"LF only, a record after the ^Z holds a LF", "AB\nCD\x1a" + record + "\n", true},
      {"CR LF", "AB\r\nCD\r\n", false},
      {"mixed", "AB\r\nCD\nEF", false},
      {"LF only after the ^Z", "ABCD\x1a\n\n", false},
      {"empty", "", false},
      {"long: pieces of 64 KB", std::string(70000, 'x') + "\n" + std::string(70000, '\n'), true},
  };
  TempDir dir;
  for (const auto& c : kCases) {
    for (bool serve : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (serve ? ", served as made" : ", as it is"));
      dir.Write("ART.ANS", c.file);
      const std::string want = serve && c.served_as_crlf ? Served(c.file) : c.file;
      DosCalls dos(dir.path);
      dos.m.dos().SetServeUnixLineEnds(serve);
      const uint16_t h = dos.Open("ART.ANS");
      // The new position; origin 0 the start, 1 here, 2 the end.
      auto seek = [&](uint8_t origin, int32_t distance) {
        Regs r = dos.Call(uint16_t(0x4200 | origin), h, uint16_t(uint32_t(distance) >> 16),
                          uint16_t(distance));
        return r.carry() ? -1 : int64_t((uint32_t(r.dx) << 16) | r.ax);
      };
      EXPECT_EQ(seek(2, 0), int64_t(want.size()));
      EXPECT_EQ(seek(2, -1), want.empty() ? -1 : int64_t(want.size() - 1));
      for (uint16_t piece : {uint16_t(1), uint16_t(2), uint16_t(3), uint16_t(7), uint16_t(65535)}) {
        SCOPED_TRACE(piece);
        ASSERT_EQ(seek(0, 0), 0);
        std::string got;
        for (std::string part; !(part = dos.Read(h, piece)).empty();) got += part;
        EXPECT_EQ(got, want);
      }
      if (want.size() > 100) continue;  // every place of the small ones
      for (size_t at = 0; at < want.size(); ++at) {
        SCOPED_TRACE(testing::Message() << "at " << at);
        ASSERT_EQ(seek(0, int32_t(at)), int64_t(at));
        EXPECT_EQ(dos.Read(h, 2), want.substr(at, 2));
        size_t end = std::min(at + 2, want.size());
        EXPECT_EQ(seek(1, -1), int64_t(end - 1));
        EXPECT_EQ(dos.Read(h, 1), want.substr(end - 1, 1));
      }
    }
  }

  // One that grows after its open is served as it was at the open.
  dir.Write("ART.ANS", "AB\nCD");
  DosCalls dos(dir.path);
  dos.m.dos().SetServeUnixLineEnds(true);
  const uint16_t h = dos.Open("ART.ANS");
  std::ofstream(dir.path / "ART.ANS", std::ios::app) << "\nEF\n";
  EXPECT_EQ(dos.Read(h, 100), "AB\r\nCD");
  Regs end = dos.Call(0x4202, h);
  EXPECT_EQ(end.ax, 6);
}

}  // namespace
}  // namespace sg
