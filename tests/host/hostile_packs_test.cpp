// The hostile packs that once cost seconds or gigabytes, through sg and
// sg-render as a user runs them: each ends within a time limit far above
// what it needs, under a limit of its address space far below what it took
// before, with its message; and a signal sent while one is read ends the
// run at once, leaving nothing behind.
#include "hostile_packs.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "make_archive.h"
#include "temp_dir.h"

namespace sg {
namespace {

namespace fs = std::filesystem;

const std::string kSg = SG_BINARY_DIR "/host/sg";
const std::string kSgRender = SG_BINARY_DIR "/host/sg-render";

// What each took before is counted in gigabytes; under AddressSanitizer
// the address space is the sanitizer's (terabytes reserved), and no limit
// is set.
constexpr int kAddressSpaceMegabytes = 512;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLimitAddressSpace = false;
#else
constexpr bool kLimitAddressSpace = true;
#endif

const std::string kGood = "\x1b[0;1;33mgood art\r\n";

struct HostileRun {
  const char* name;
  std::string file;  // written to the folder
  std::vector<uint8_t> bytes;
  std::vector<std::string> args;  // the program and its words
  int code;
  std::vector<std::string> said;  // lines its standard error holds, each whole
  // Its reading takes long enough (a tenth of a second or more) for a
  // signal sent at its start to end it before it says what it leaves out.
  bool long_read = false;
};

std::vector<HostileRun> Runs() {
  const std::vector<std::string> view = {kSg, "--headless", "--keys=idle esc"};
  auto sg = [&](std::string file) {
    std::vector<std::string> args = view;
    args.push_back(file);
    return args;
  };
  const std::string past_the_bound =
      ": ../x.ans: the archive unpacks to more than 128 MB; it and the entries after it are left "
      "out";
  std::vector<HostileRun> runs = {
      {"a tar.gz whose entry left out is 4 GB of zeros",
       "zeros.tar.gz",
       ZerosLeftOut(archive_write_add_filter_gzip, kGood, 4096),
       sg("zeros.tar.gz"),
       0,
       {"sg: zeros.tar.gz" + past_the_bound},
       true},
      {"a tar.bz2 whose entry left out is 4 GB of zeros",
       "zeros.tar.bz2",
       ZerosLeftOut(archive_write_add_filter_bzip2, kGood, 4096),
       sg("zeros.tar.bz2"),
       0,
       {"sg: zeros.tar.bz2" + past_the_bound},
       true},
      {"a tar.xz whose entry left out is 4 GB of zeros",
       "zeros.tar.xz",
       ZerosLeftOut(archive_write_add_filter_xz, kGood, 4096),
       sg("zeros.tar.xz"),
       0,
       {"sg: zeros.tar.xz" + past_the_bound},
       true},
      {"sg-render of a file of such a tar.bz2",
       "zeros.tar.bz2",
       ZerosLeftOut(archive_write_add_filter_bzip2, kGood, 4096),
       {kSgRender, "zeros.tar.bz2/GOOD.ANS", "-o", "good.png"},
       0,
       {"sg-render: zeros.tar.bz2" + past_the_bound},
       true},
      {"a zip entry named a/ 32,000 times",
       "deep.zip",
       Make(kZipStored, {{"A.ANS", kGood}, {Deep(32000), "", AE_IFDIR}}),
       sg("deep.zip"),
       0,
       {"sg: deep.zip: " + Deep(50) + "\u2026: a name longer than 1024 bytes; left out"}},
      {"a tar.gz whose pax path is a/ 100,000 times",
       "deep.tar.gz",
       Make(kTarGz, {{"A.ANS", kGood}, {Deep(100000) + "x.ans", "x"}}),
       sg("deep.tar.gz"),
       0,
       {"sg: deep.tar.gz: " + Deep(50) + "\u2026: a name longer than 1024 bytes; left out"}},
      {"a 7z whose LZMA2 dictionary is 1536 MB",
       "dictionary.7z",
       SevenZipDictionary(Make(k7zLzma2, {{"A.ANS", kGood}}), kLzma2Dictionary1536),
       sg("dictionary.7z"),
       66,
       {"sg: dictionary.7z: a dictionary of 1536 MB, more than the 64 MB an archive may ask to "
        "set aside"}},
      {"a 7z whose solid block unpacks to 129 MB",
       "solid.7z",
       Make(k7zDeflate, {{"A.ANS", kGood}, {"ZERO.ANS", std::string(129 << 20, '\0')}}),
       sg("solid.7z"),
       66,
       {"sg: solid.7z: a block that unpacks to 129 MB at once, more than the 128 MB an archive "
        "may unpack"}},
      {"a zip of 4,000 entries on one 16 MB deflate stream with a wrong CRC",
       "shared.zip",
       [] {
         std::vector<uint8_t> zip = ZipSharingOneEntry(4000, std::string(16 << 20, '\0'));
         // The CRC of its local header and of each central directory entry.
         std::string_view all(reinterpret_cast<const char*>(zip.data()), zip.size());
         for (const auto& [signature, at] : {std::pair{"PK\3\4", 14}, std::pair{"PK\1\2", 16}})
           for (size_t s = all.find(signature); s != std::string_view::npos;
                s = all.find(signature, s + 4))
             zip[s + size_t(at)] ^= 0xFF;
         return zip;
       }(),
       sg("shared.zip"),
       0,
       {"sg: shared.zip: X1.ANS: shares its data with X0.ANS; left out",
        "sg: shared.zip: and 3989 more entries left out"}},
      {"a 7z whose header is encrypted",
       "locked.7z",
       SevenZipEncryptedHeader(),
       sg("locked.7z"),
       66,
       {"sg: locked.7z: encrypted, its list of files too"}},
      {"such a 7z alone to sg-render, refused before it is read",
       "locked.7z",
       SevenZipEncryptedHeader(),
       {kSgRender, "locked.7z", "-o", "x.png"},
       64,
       {"sg-render: one file of an archive, not a pattern: locked.7z"}},
      {"and to its batch",
       "locked.7z",
       SevenZipEncryptedHeader(),
       {kSgRender, "-o", "out/", "locked.7z"},
       1,
       {"sg-render: one file of an archive, not a pattern: locked.7z"}},
      {"a tar made of the current folder (\"./\")",
       "dot.tar.gz",
       Make(kTarGz, {{"./", "", AE_IFDIR}, {"./A.ANS", kGood}}),
       sg("dot.tar.gz"),
       0,
       {}},
      {"a cpio whose hard link brings the data",
       "links.cpio",
       Bytes(Newc("ONE.ANS", 7, 2, "") + Newc("TWO.ANS", 7, 2, kGood) +
             Newc("TRAILER!!!", 0, 1, "", 0)),
       {kSgRender, "links.cpio/TWO.ANS", "-o", "two.bin"},
       0,
       {}},
      {"a zip with the UTF-8 flag",
       "names.zip",
       Make(kZipDeflated, {{"\u00C9t\u00E9 \u2591.ans", kGood}}),
       {kSgRender, "names.zip/\u00C9t\u00E9 \u2591.ans", "-o", "names.bin"},
       0,
       {}},
      {"BinaryText whose first 512 bytes are NUL, as the desktop entry opens it",
       "ART.BIN",
       Bytes(std::string(512, '\0') + kGood),
       {kSg, "--headless", "--keys=idle esc", "--as-made", "--", "ART.BIN"},
       0,
       {}},
      {"art with a zip appended",
       "ART.ANS",
       [] {
         std::vector<uint8_t> zip = Make(kZipStored, {{"A.ANS", "a"}});
         std::vector<uint8_t> art = Bytes(kGood);
         art.insert(art.end(), zip.begin(), zip.end());
         return art;
       }(),
       {kSgRender, "ART.ANS", "-o", "art.bin"},
       0,
       {}},
  };
  if (kLimitAddressSpace)
    for (HostileRun& run : runs)
      run.args.insert(
          run.args.begin(),
          {"bash", "-c",
           "ulimit -v " + std::to_string(kAddressSpaceMegabytes << 10) + " && exec \"$0\" \"$@\""});
  return runs;
}

TEST(HostilePacks, EachEndsWithinItsBoundsWithItsMessage) {
  for (const HostileRun& run : Runs()) {
    SCOPED_TRACE(run.name);
    TempDir dir;
    dir.Write(run.file, std::string(run.bytes.begin(), run.bytes.end()));
    Ended ended = RunToEnd(run.args, {.dir = dir.path, .limit = std::chrono::seconds(30)});
    EXPECT_EQ(ended.code, run.code) << ended.err;
    const std::vector<std::string> lines = Lines(ended.err);
    for (const std::string& line : run.said)
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
          << "no line \"" << line << "\" in:\n"
          << ended.err;
    if (run.said.empty()) {
      EXPECT_EQ(ended.err, "");
    }
  }
}

// Whether the process is the program (not the shell that sets its limit)
// and handles the signal, from /proc.
bool Handles(pid_t pid, const std::string& program, int signal_number) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  bool named = false;
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Name:")) named = line.ends_with("\t" + program);
    if (line.starts_with("SigCgt:"))
      return named && ((std::stoull(line.substr(7), nullptr, 16) >> (signal_number - 1)) & 1);
  }
  return false;
}

TEST(HostilePacks, ASignalWhileOneIsReadEndsTheRunAndLeavesNothingBehind) {
  for (const HostileRun& run : Runs()) {
    if (!run.long_read) continue;
    SCOPED_TRACE(run.name);
    TempDir dir;
    dir.Write(run.file, std::string(run.bytes.begin(), run.bytes.end()));
    Child child(run.args, {.dir = dir.path, .limit = std::chrono::seconds(30)});
    // Sent once the program has its handler, before (or while) it reads.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const std::string program = fs::path(run.args[kLimitAddressSpace ? 3 : 0]).filename();
    while (child.Running() && !Handles(child.pid(), program, SIGTERM) &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    child.Signal(SIGTERM);
    Ended ended = child.Wait();
    EXPECT_EQ(ended.code, 128 + SIGTERM) << ended.err;
    EXPECT_EQ(ended.err.find("left out"), std::string::npos) << "the pack was read to its end:\n"
                                                             << ended.err;
    EXPECT_EQ(Names(dir.path), std::vector<std::string>{run.file}) << "nothing left behind";
  }
}

TEST(HostilePacks, WhatAPackLeavesOutIsToldOncePerBatch) {
  TempDir dir;
  std::vector<Member> members = {{"../x.ans", "x"}};
  std::vector<std::string> args = {kSgRender, "-o", "out/"};
  for (int i = 0; i < 24; ++i) {
    // A named number: g++ 12 at -O3 warns falsely on "F" + a temporary string.
    const std::string number = std::to_string(100 + i);
    const std::string name = "F" + number + ".ANS";
    members.push_back({name, kGood});
    args.push_back("pack.zip/" + name);
  }
  WriteArchive(dir.path / "pack.zip", kZipDeflated, members);
  Ended ended = RunToEnd(args, {.dir = dir.path});
  EXPECT_EQ(ended.code, 0) << ended.err;
  EXPECT_EQ(ended.err,
            "sg-render: pack.zip: ../x.ans: a name that leads out of the archive (\"..\"); left "
            "out\n");
  EXPECT_EQ(Names(dir.path / "out").size(), 24u);
}

// A batch holds one pack at a time, in its own process and in each worker:
// ten packs that keep 60 MB each, under the limit of the address space (all
// ten would take 600 MB), their files named in two rounds so that the one
// worker of one processor reads each pack again after the others. Each
// picture is the one a single run writes; what a pack leaves out is told
// once, however often it is read.
TEST(HostilePacks, ABatchOfManyPacksHoldsOneAtATime) {
  TempDir dir;
  constexpr int kPacks = 10;
  constexpr uint64_t kFill = uint64_t(15) << 20;  // four in a pack: kept, within its bound
  std::vector<std::string> rounds[2];
  for (int p = 0; p < kPacks; ++p) {
    const std::string number = std::to_string(10 + p);
    const std::string pack = "P" + number + ".tar";
    std::ofstream tar(dir.path / pack, std::ios::binary);
    for (int f = 0; f < 4; ++f) {
      tar << TarHeader("FILL" + std::to_string(f) + ".BIN", kFill);
      tar.seekp(std::streamoff(kFill), std::ios::cur);  // a hole: the file on disk stays small
    }
    std::vector<Member> members = {
        {"A" + number + ".ANS", "\x1b[1;3" + std::to_string(p % 8) + "mpack " + number + "\r\n"},
        {"B" + number + ".ANS", kGood + number}};
    if (p == 0) members.push_back({"../x.ans", "x"});
    for (const Member& m : members)
      tar << TarHeader(m.path, m.bytes.size()) << m.bytes
          << std::string((512 - m.bytes.size() % 512) % 512, '\0');
    tar << std::string(1024, '\0');
    rounds[0].push_back(pack + "/" + members[0].path);
    rounds[1].push_back(pack + "/" + members[1].path);
  }
  std::vector<std::string> args = {kSgRender, "-o", "out/"};
  for (const auto& round : rounds) args.insert(args.end(), round.begin(), round.end());
  if (kLimitAddressSpace)
    args.insert(args.begin(), {"bash", "-c",
                               "ulimit -v " + std::to_string(kAddressSpaceMegabytes << 10) +
                                   " && exec \"$0\" \"$@\""});
  Ended ended = RunToEnd(args, {.dir = dir.path, .one_processor = true});
  EXPECT_EQ(ended.code, 0) << ended.err;
  EXPECT_EQ(ended.err,
            "sg-render: P10.tar: ../x.ans: a name that leads out of the archive (\"..\"); left "
            "out\n");
  for (const auto& round : rounds)
    for (const std::string& file : round) {
      SCOPED_TRACE(file);
      const std::string name = fs::path(file).filename().string();
      Ended single = RunToEnd({kSgRender, file, "-o", name + ".png"}, {.dir = dir.path});
      ASSERT_EQ(single.code, 0) << single.err;
      const std::string picture = Slurp(dir.path / "out" / (name + ".png"));
      EXPECT_FALSE(picture.empty());
      EXPECT_TRUE(picture == Slurp(dir.path / (name + ".png"))) << "not the single run's";
    }
}

}  // namespace
}  // namespace sg
