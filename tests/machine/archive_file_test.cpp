// Archives read into memory: what is kept byte for byte, and what is left
// out with a problem naming the entry, for archives made here by libarchive's
// writer.
#include "dos/archive_file.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "archive_problem_print.h"
#include "dos/dos_names.h"
#include "dos_calls.h"
#include "hostile_packs.h"
#include "make_archive.h"
#include "temp_dir.h"

namespace sg {
namespace {

// The zip's entry `index` marked encrypted (general purpose flag bit 0, in
// its local header and its central directory entry), as a zip that mixes
// entries with and without a password has it.
std::vector<uint8_t> MarkEncrypted(std::vector<uint8_t> zip, int index) {
  // The flags word sits at offset 6 of a local header and at offset 8 of a central directory
  // entry, and both must carry the bit or the two records would contradict each other. Records are
  // found by searching for their signature bytes, not by parsing, so `index` counts signatures
  // from the start of the zip, 0 being the first.
  for (const auto& [signature, flags] : {std::pair{"PK\3\4", 6}, std::pair{"PK\1\2", 8}}) {
    std::string_view all(reinterpret_cast<const char*>(zip.data()), zip.size());
    size_t at = all.find(signature);
    for (int i = 0; i < index; ++i) at = all.find(signature, at + 4);
    EXPECT_NE(at, std::string_view::npos);
    // Bit 0 is in the low byte of the little-endian flags word, so setting it in this one byte
    // leaves the other flags as they were.
    zip[at + size_t(flags)] |= 1;
  }
  return zip;
}

// Splits the path at its last slash, so "sub/deeper/x.ans" is looked up as "x.ans" in folder
// "sub/deeper", and a name without a slash in the top folder "". A missing folder and a missing
// name both give null. The pointer leads into the archive's own list, so it must not outlive the
// archive.
const ArchiveItem* Find(const Archive& archive, const std::string& path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::vector<ArchiveItem>* items = archive.Folder(dir);
  if (!items) return nullptr;
  for (const ArchiveItem& item : *items)
    if (item.name == name) return &item;
  return nullptr;
}

// What a first read of the item gives: its bytes, or "(none)".
std::string Content(const ArchiveItem* item) {
  // A missing item, an item without a file (such as a folder) and a file whose read fails all end
  // as "(none)", while an empty file gives "". A test can therefore pass the result of Find
  // straight in, null or not.
  const std::vector<uint8_t>* bytes = item && item->file ? item->file->Bytes() : nullptr;
  return bytes ? std::string(bytes->begin(), bytes->end()) : "(none)";
}

// Letters in an order of their own for each seed, which deflate does not
// make much smaller.
std::string Art(int seed, size_t size) {
  // The text opens with an escape sequence of seven bytes that sets a colour picked by the seed,
  // so the content looks like ANSI art and not like plain letters.
  std::string s = "\x1b[1;3" + std::to_string(seed % 8) + "m";
  // The generator is pure unsigned arithmetic that wraps at 32 bits, so the same seed and size
  // give the same bytes each time. Tests rely on this when they call Art again to get the expected
  // content. The letter is taken from the upper 16 bits, as the low bits of such a generator
  // repeat in short cycles.
  uint32_t x = uint32_t(seed) * 2654435761u + 1;
  while (s.size() < size) {
    x = x * 1103515245u + 12345u;
    s += char('A' + (x >> 16) % 26);
  }
  // The loop never overshoots by a letter; the cut matters only for a size below the seven bytes
  // of the escape sequence.
  return s.substr(0, size);
}

// Packs the same members in each format and expects the same folders, bytes and times from all of
// them, so a difference between libarchive's readers shows up under the format's name.
TEST(Archive, KeepsTheFilesOfEveryFormatByteForByte) {
  const std::vector<Member> members = {
      {"ZV-TUTORIAL-WITH-A-LONG-NAME.ANS", Art(1, 5000)},
      {"FILE_ID.DIZ", "a pack\r\n"},
      {"sub/", "", AE_IFDIR},
      {"sub/deeper/x.ans", Art(2, 70000)},
      {"sub/y.asc", ""},
      {"./dot/z.ice", Art(3, 300)},
  };
  for (const Format* format : {&kZipStored, &kZipDeflated, &k7z, &k7zLzma2, &kTarGz, &kCpio}) {
    SCOPED_TRACE(format->name);
    std::string error;
    std::optional<Archive> archive = Archive::Read(Make(*format, members), "PACK", &error);
    ASSERT_TRUE(archive) << error;
    EXPECT_EQ(archive->problems(), std::vector<ArchiveProblem>{});
    for (const Member& m : members) {
      // Folders have no bytes to compare; they are checked through the listings below.
      if (m.type != AE_IFREG) continue;
      // The archive drops a leading "./", so "./dot/z.ice" has to be looked up as "dot/z.ice".
      std::string path = m.path.starts_with("./") ? m.path.substr(2) : m.path;
      SCOPED_TRACE(path);
      EXPECT_EQ(Content(Find(*archive, path)), m.bytes);
    }
    ASSERT_NE(archive->Folder(""), nullptr);
    std::vector<std::string> top;
    for (const ArchiveItem& item : *archive->Folder("")) top.push_back(item.name);
    // The listing comes in byte order, capitals before small letters, not in the order the members
    // were packed. "dot" has no entry of its own: it exists because a file lies in it.
    EXPECT_EQ(top, (std::vector<std::string>{"FILE_ID.DIZ", "ZV-TUTORIAL-WITH-A-LONG-NAME.ANS",
                                             "dot", "sub"}));
    const ArchiveItem* sub = Find(*archive, "sub/deeper");
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->folder);
    EXPECT_NE(archive->Folder("sub/deeper"), nullptr);
    EXPECT_EQ(Find(*archive, "FILE_ID.DIZ")->mtime, 946684800 + 3600);
    // Counts unpacked bytes of files only: 5000, the 8 of "a pack\r\n", 70000 and 300. The empty
    // sub/y.asc and the folder add nothing.
    EXPECT_EQ(archive->bytes_kept(), 5000u + 8 + 70000 + 300);
  }
}

// One archive to build and the exact problems expected of it, in the order of its entries. Every
// case holds GOOD.ANS, so it also shows that a refused entry does not take its neighbours with it.
struct LeftOutCase {
  const char* name;
  Format format;
  std::vector<Member> members;
  std::vector<ArchiveProblem> want;
  // The index counts from 0 in the order of `members` and makes sense only for a zip, since
  // MarkEncrypted looks for zip signatures.
  int encrypted = -1;  // the zip entry marked encrypted, if any
};

// Refused entries leave the archive readable: Read still succeeds, each refusal is listed with its
// reason, and GOOD.ANS keeps its bytes whether it comes before or after the refused ones.
TEST(Archive, LeavesOutWhatCannotBeServedAndKeepsTheRest) {
  const Member good{"GOOD.ANS", Art(4, 2000)};
  const LeftOutCase kCases[] = {
      {"names that lead out of the archive",
       kZipDeflated,
       {{"../x.ans", "1"}, {"/etc/passwd", "2"}, {"a/../../z.ans", "3"}, good},
       {{"../x.ans", "a name that leads out of the archive (\"..\"); left out"},
        {"/etc/passwd", "an absolute name; left out"},
        {"a/../../z.ans", "a name that leads out of the archive (\"..\"); left out"}}},
      {"names of DOS that lead out of the archive",
       kTarGz,
       {{"..\\x.ans", "1"}, {"C:\\DOS\\y.ans", "2"}, {"\\\\server\\w.ans", "3"}, good},
       {{"..\\x.ans", "a name that leads out of the archive (\"..\"); left out"},
        {"C:\\DOS\\y.ans", "a name with a drive letter or a colon; left out"},
        {"\\\\server\\w.ans", "an absolute name; left out"}}},
      {"a name with control characters",
       kTarGz,
       {{"bad\x1b[2Jname.ans", "x"}, good},
       {{"bad?[2Jname.ans", "control characters in its name; left out"}}},
      {"a name given twice: the first is kept",
       kZipStored,
       {good, {"GOOD.ANS", "second"}},
       {{"GOOD.ANS", "given twice; the first one is kept"}}},
      {"a file where a folder would be",
       kTarGz,
       {good, {"GOOD.ANS/inner.ans", "x"}},
       {{"GOOD.ANS/inner.ans", "its folder GOOD.ANS is a file of the archive; left out"}}},
      {"an encrypted entry",
       kZipDeflated,
       {{"SECRET.ANS", Art(5, 900)}, good},
       {{"SECRET.ANS", "encrypted; left out"}},
       0},
      {"a symbolic link",
       kTarGz,
       {{"link.ans", "", AE_IFLNK, "/etc/passwd"}, good},
       {{"link.ans", "not a regular file (a link, a device or the like); left out"}}},
  };
  for (const LeftOutCase& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string error;
    std::vector<uint8_t> bytes = Make(c.format, c.members);
    // The flag is set after packing, so the data itself is not encrypted; the flag alone must be
    // enough to have the entry left out.
    if (c.encrypted >= 0) bytes = MarkEncrypted(bytes, c.encrypted);
    std::optional<Archive> archive = Archive::Read(bytes, "PACK", &error);
    ASSERT_TRUE(archive) << error;
    EXPECT_EQ(archive->problems(), c.want);
    EXPECT_EQ(Content(Find(*archive, "GOOD.ANS")), good.bytes);
    // Nothing of what was left out is anywhere in the archive's folders.
    size_t files = 0;
    // These are the folders that would appear if a bad name were kept with its leading part
    // stripped: "etc" for /etc/passwd, "DOS" for C:\DOS\y.ans, or GOOD.ANS turned into a folder.
    // Folders that do not exist give null and are passed over, so the one file counted is GOOD.ANS
    // in the top folder.
    for (const char* dir : {"", "a", "etc", "DOS", "GOOD.ANS"})
      if (const auto* items = archive->Folder(dir))
        for (const ArchiveItem& item : *items) files += !item.folder;
    EXPECT_EQ(files, 1u);
  }
}

// An archive in which every entry is encrypted is still opened, with one problem for each entry,
// instead of being refused as a whole. Nothing counts towards the bytes kept.
TEST(Archive, AZipWrittenWithAPasswordServesNothing) {
  std::string error;
  std::optional<Archive> archive =
      Archive::Read(Make(kZipCrypt, {{"A.ANS", Art(8, 100)}, {"B.ANS", "b"}}), "PACK", &error);
  ASSERT_TRUE(archive) << error;
  EXPECT_EQ(archive->problems(), (std::vector<ArchiveProblem>{{"A.ANS", "encrypted; left out"},
                                                              {"B.ANS", "encrypted; left out"}}));
  EXPECT_EQ(archive->bytes_kept(), 0u);
}

// The bounds are shrunk to 1 MB a file, 3 MB in all and 6 entries, so that small archives reach
// them. Going over one costs the entry a problem, and the archive itself is still returned.
TEST(Archive, BoundsRefuseABombWithAProblemNotAnOutOfMemory) {
  ArchiveLimits limits;
  limits.file_bytes = 1 << 20;
  limits.total_bytes = 3 << 20;
  limits.entries = 6;
  const std::string mb(1 << 20, '\0');
  struct BombCase {
    const char* name;
    std::vector<Member> members;
    std::vector<ArchiveProblem> want;
    std::vector<std::string> kept;
  };
  // In the second case A and B take 1 MB each and C one byte less, which leaves room for a single
  // byte. D with two bytes is refused, yet E with one byte still fits and fills the 3 MB exactly:
  // a refused file uses up no room. In the third case the bound ends the reading, so entry 7 is
  // named and entry 8 gets no problem of its own.
  const BombCase kCases[] = {
      {"one file over the bound of a file",
       {{"BOMB.ANS", mb + mb}, {"A.ANS", "a"}},
       {{"BOMB.ANS", "larger than 1 MB unpacked; left out"}},
       {"A.ANS"}},
      {"files over the bound of the archive: the last that fits is kept",
       {{"A.ANS", mb}, {"B.ANS", mb}, {"C.ANS", mb.substr(1)}, {"D.ANS", "dd"}, {"E.ANS", "e"}},
       {{"D.ANS", "over the 3 MB that the files of an archive may take; left out"}},
       {"A.ANS", "B.ANS", "C.ANS", "E.ANS"}},
      {"more entries than the bound",
       {{"1", "1"},
        {"2", "2"},
        {"3", "3"},
        {"4", "4"},
        {"5", "5"},
        {"6", "6"},
        {"7", "7"},
        {"8", "8"}},
       {{"7", "more than 6 entries; it and those after it are left out"}},
       {"1", "2", "3", "4", "5", "6"}},
  };
  for (const BombCase& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string error;
    std::optional<Archive> archive =
        Archive::Read(Make(kZipDeflated, c.members), "PACK", &error, limits);
    ASSERT_TRUE(archive) << error;
    EXPECT_EQ(archive->problems(), c.want);
    std::vector<std::string> kept;
    for (const ArchiveItem& item : *archive->Folder("")) kept.push_back(item.name);
    EXPECT_EQ(kept, c.kept);
    EXPECT_LE(archive->bytes_kept(), limits.total_bytes);
  }
}

// Files of a zip are unpacked at their first read, so the bounds are applied to the stated sizes
// when the archive is read. That holds only if a read cannot give more than was stated, which is
// what this checks.
TEST(Archive, AZipThatUnderstatesItsSizesKeepsNoMoreThanItStates) {
  // The directory of this zip says each entry unpacks to one byte: each is
  // refused at its first read, once it unpacks past that byte.
  const std::string big((1 << 20) + 1, 'x');
  std::vector<Member> members;
  for (char name : std::string_view("ABC")) members.push_back({std::string(1, name), big});
  std::vector<uint8_t> zip = Make(kZipDeflated, members);
  // The view looks into the zip's own buffer, which is changed in place and never resized, so it
  // stays valid through both loops.
  std::string_view all(reinterpret_cast<const char*>(zip.data()), zip.size());
  // The unpacked size is a little-endian word of four bytes at offset 24 of a directory entry and
  // at offset 22 of a local header. Writing 1, 0, 0, 0 makes it 1. Both records are changed so
  // that they agree with each other.
  for (size_t at = all.find("PK\1\2"); at != std::string_view::npos;
       at = all.find("PK\1\2", at + 4))
    for (size_t i = 0; i < 4; ++i) zip[at + 24 + i] = i == 0;
  for (size_t at = all.find("PK\3\4"); at != std::string_view::npos;
       at = all.find("PK\3\4", at + 4))
    for (size_t i = 0; i < 4; ++i) zip[at + 22 + i] = i == 0;
  std::string error;
  std::optional<Archive> archive = Archive::Read(zip, "PACK", &error);
  ASSERT_TRUE(archive) << error;
  EXPECT_EQ(archive->problems(), std::vector<ArchiveProblem>{});
  // Three entries at their stated size of one byte each, though each really unpacks to 1 MB and
  // one byte: nothing has been unpacked yet at this point.
  EXPECT_EQ(archive->bytes_kept(), 3u);
  for (const ArchiveItem& item : *archive->Folder("")) {
    SCOPED_TRACE(item.name);
    EXPECT_EQ(item.file->size(), 1u);
    std::string why;
    EXPECT_EQ(item.file->Bytes(&why), nullptr);
    EXPECT_EQ(why, "unpacks to more than its stated size");
    EXPECT_EQ(item.file->Bytes(&why), nullptr) << "the second read gives the same";
    EXPECT_FALSE(why.empty());
  }
}

// Three degrees of damage: one changed byte costs the file it lies in, a cut end costs what came
// after the cut, and bytes that are no archive at all are refused with an error instead of a
// problem.
TEST(Archive, DamagedArchives) {
  const std::vector<Member> members = {{"A.ANS", Art(6, 40000)}, {"B.ANS", Art(7, 40000)}};
  std::string error;

  // A byte of A's deflated data changed: A cannot be read, B still is.
  for (const Format* format : {&kZipDeflated, &k7z}) {
    SCOPED_TRACE(format->name);
    std::vector<uint8_t> flipped = Make(*format, members);
    // In the zip, A's data follows a local header of 30 bytes and the 5 bytes of "A.ANS"; in the
    // 7z the packed data follows a signature header of 32 bytes. Going 200 bytes further lands
    // well inside the packed data, so the headers stay readable and only unpacking fails.
    size_t data = format == &kZipDeflated ? 30 + 5 + 200 : 32 + 200;
    flipped[data] ^= 0x55;
    std::optional<Archive> archive = Archive::Read(flipped, "PACK", &error);
    ASSERT_TRUE(archive) << error;
    // A zip's entry is found damaged at its first read, another's when the archive is read.
    std::string why;
    const ArchiveItem* a = Find(*archive, "A.ANS");
    // Either way the reason has to begin with "damaged (", so it is fetched from the failed read
    // when the item is there and from the list of problems when it was left out.
    if (a) {
      EXPECT_EQ(a->file->Bytes(&why), nullptr);
    } else {
      ASSERT_FALSE(archive->problems().empty());
      EXPECT_EQ(archive->problems()[0].entry, "A.ANS");
      why = archive->problems()[0].reason;
    }
    EXPECT_TRUE(why.starts_with("damaged (")) << why;
    // B is checked only for the zip, where each entry is compressed by itself. A 7z may pack
    // several files into one stream, and then damage in A can reach B too.
    if (format == &kZipDeflated) {
      EXPECT_EQ(Content(Find(*archive, "B.ANS")), members[1].bytes);
    }
  }

  // Cut short: what was read before the cut is kept, the rest is named.
  std::vector<uint8_t> tar = Make(kTar, members);
  // A and B take about 40 KB each and make up nearly all of the tar, so a cut at two thirds falls
  // inside B's data: A is complete and B lacks its end.
  tar.resize(tar.size() * 2 / 3);
  std::optional<Archive> archive = Archive::Read(tar, "PACK", &error);
  ASSERT_TRUE(archive) << error;
  EXPECT_FALSE(archive->problems().empty());
  EXPECT_EQ(Content(Find(*archive, "A.ANS")), members[0].bytes);
  EXPECT_EQ(Find(*archive, "B.ANS"), nullptr);

  // Not an archive at all.
  const std::string text = "\x1b[0mjust an ANSI file\r\n";
  // Here there is no Archive to hold problems, so the reason comes back through `error`, which
  // begins with the name given to Read.
  EXPECT_FALSE(Archive::Read({reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                             "ART.ANS", &error));
  EXPECT_TRUE(error.starts_with("ART.ANS: not an archive that can be read")) << error;
}

// A zip's entries are each unpacked at their first read, in whatever order
// they are read: on from the last, back to an earlier one, past one that is
// damaged.
TEST(Archive, AZipsEntriesReadInAnyOrder) {
  std::vector<Member> members;
  for (char name : std::string_view("ABCDE"))
    members.push_back({std::string(1, name) + ".ANS", Art(name, 20000)});
  std::vector<uint8_t> zip = Make(kZipDeflated, members);
  // A byte of C's deflated data changed.
  std::string_view all(reinterpret_cast<const char*>(zip.data()), zip.size());
  size_t c = all.find("PK\3\4");
  // The first find gives A's local header; two more steps lead past B to C.
  for (int i = 0; i < 2; ++i) c = all.find("PK\3\4", c + 4);
  ASSERT_NE(c, std::string_view::npos);
  // Makes sure that the signature found belongs to C's header and not to equal bytes inside
  // compressed data, before a byte is changed relative to it.
  ASSERT_EQ(all.substr(c + 30, 5), "C.ANS");
  zip[c + 30 + 5 + 200] ^= 0x55;
  std::string error;
  std::optional<Archive> archive = Archive::Read(zip, "PACK", &error);
  ASSERT_TRUE(archive) << error;
  // B is read without A before it, D by passing over C unread, A by going back, then C fails, and
  // E must still read after that failure.
  for (const char* name : {"B.ANS", "D.ANS", "A.ANS", "C.ANS", "E.ANS"}) {
    SCOPED_TRACE(name);
    const ArchiveItem* item = Find(*archive, name);
    ASSERT_NE(item, nullptr);
    if (name[0] == 'C') {
      std::string why;
      EXPECT_EQ(item->file->Bytes(&why), nullptr);
      EXPECT_TRUE(why.starts_with("damaged (")) << why;
    } else {
      // The name's letter gives the index of its member: 'D' - 'A' is 3, the fourth one packed.
      EXPECT_EQ(Content(item), members[size_t(name[0] - 'A')].bytes);
    }
  }
}

// Open and IsArchive on real paths. Whatever cannot be opened as an archive must be refused by
// both, and the error names the full path, while an opened archive's name is the file name alone.
TEST(Archive, HostFiles) {
  TempDir dir;
  std::vector<uint8_t> zip = Make(kZipDeflated, {{"A.ANS", "a"}});
  dir.Write("pack.zip", std::string(zip.begin(), zip.end()));
  dir.Write("art.ans", "\x1b[0mhello\r\n");
  std::filesystem::create_directory(dir.path / "folder");
  std::string error;

  std::optional<Archive> archive = Archive::Open(dir.path / "pack.zip", &error);
  ASSERT_TRUE(archive) << error;
  EXPECT_EQ(archive->name(), "pack.zip");
  EXPECT_EQ(Content(Find(*archive, "A.ANS")), "a");
  EXPECT_TRUE(IsArchive(dir.path / "pack.zip"));

  // An empty file, and one of the kernel's that says it is empty and reads
  // on without end.
  dir.Write("empty.zip", "");
  // Joining a path with an absolute one gives the absolute one, so the last name is read from
  // /proc itself and not from below the temporary folder.
  for (const char* name : {"art.ans", "folder", "missing.zip", "empty.zip", "/proc/self/pagemap"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(IsArchive(dir.path / name));
    EXPECT_FALSE(Archive::Open(dir.path / name, &error));
    EXPECT_TRUE(error.starts_with((dir.path / name).string() + ": ")) << error;
  }

  ArchiveLimits small;
  // One byte less than the file has, so the bound on the packed size is what refuses an archive
  // that opened without trouble above.
  small.archive_bytes = zip.size() - 1;
  EXPECT_FALSE(Archive::Open(dir.path / "pack.zip", &error, small));
  EXPECT_NE(error.find("larger than"), std::string::npos) << error;
}

// The names of items of the archive's top folder.
std::vector<std::string> TopNames(const Archive& archive) {
  // The order of the archive's listing is kept, and callers compare it as it is. The top folder is
  // used without a check for null, so call this only on an archive that was read.
  std::vector<std::string> names;
  for (const ArchiveItem& item : *archive.Folder("")) names.push_back(item.name);
  return names;
}

// Names outside ASCII must come out as the same UTF-8 from every format, at the top and inside a
// folder.
TEST(Archive, NamesAsEachFormatSpellsThemWhateverTheLocale) {
  const std::string name = "\u00C9t\u00E9 \u2591\u2592.ans";  // Été ░▒.ans
  for (const Format* format : {&kZipDeflated, &k7z, &kTarGz, &kCpio}) {
    SCOPED_TRACE(format->name);
    std::string error;
    std::optional<Archive> archive =
        Archive::Read(Make(*format, {{name, "x"}, {"SUB/" + name, "y"}}), "PACK", &error);
    ASSERT_TRUE(archive) << error;
    EXPECT_EQ(archive->problems(), std::vector<ArchiveProblem>{});
    // "SUB" comes first because the É begins with byte C3 in UTF-8, which sorts above every ASCII
    // letter.
    EXPECT_EQ(TopNames(*archive), (std::vector<std::string>{"SUB", name}));
  }
  // A zip without the UTF-8 flag: its names are code page 437, each byte
  // of the upper half as the page's reader decodes it too (in two names,
  // each within the 255 bytes of a name's part).
  std::string low, high;
  // Each half holds 64 characters, and a character of this page takes at most three bytes in
  // UTF-8, so a decoded name stays within 192 bytes.
  for (int c = 0x80; c < 0xC0; ++c) low += char(c);
  for (int c = 0xC0; c <= 0xFF; ++c) high += char(c);
  // The placeholders are ASCII and exactly as long as the names that replace them, so every length
  // and offset in the zip stays right. The zip's checksums cover the data of entries and not their
  // names.
  std::vector<uint8_t> zip =
      Make(kZipStored, {{std::string(64, 'L'), "z"}, {std::string(64, 'H'), "z"}});
  std::string_view all(reinterpret_cast<const char*>(zip.data()), zip.size());
  // A zip spells each name twice, in the local header and in the directory, so every occurrence is
  // replaced. Changing only one would leave the two records at odds.
  for (const auto& [placeholder, bytes] :
       {std::pair{std::string(64, 'L'), low}, std::pair{std::string(64, 'H'), high}})
    for (size_t at = all.find(placeholder); at != std::string_view::npos;
         at = all.find(placeholder, at + 1))
      std::copy(bytes.begin(), bytes.end(), zip.begin() + ptrdiff_t(at));
  std::string error;
  std::optional<Archive> archive = Archive::Read(zip, "PACK", &error);
  ASSERT_TRUE(archive) << error;
  // `false` says that the bytes are not UTF-8, so the expected names come from the code page
  // decoder that the rules' own tests check. The first begins with byte C3 once decoded and the
  // second with E2, which gives this order.
  EXPECT_EQ(TopNames(*archive),
            (std::vector<std::string>{*EntryName(low, false), *EntryName(high, false)}));
}

// The hostile packs that were found to cost seconds or gigabytes, each made
// here from a few bytes, each read within its bounds with what it leaves
// out named (tests/host runs packs of the same kinds, made to other sizes,
// through sg under a memory limit).
TEST(Archive, HostilePacksAreReadWithinTheBounds) {
  // In a tar, 3000 bytes fill five blocks of 512 and 440 bytes of a sixth, so the cases below pad
  // with 512 - 440 = 72 NULs. Keep the size off a multiple of 512: the same sum would then add a
  // whole block of NULs, which in the hard link case would stand before the next header.
  const std::string good = Art(9, 3000);
  // The same entry is named twice: once for its name, and again when passing over its data reaches
  // the bound on unpacking. Data that is left out still has to be unpacked to get past it in a
  // compressed tar.
  const std::vector<ArchiveProblem> past_the_bound = {
      {"../x.ans", "a name that leads out of the archive (\"..\"); left out"},
      {"../x.ans",
       "the archive unpacks to more than 128 MB; it and the entries after it are "
       "left out"}};
  const std::string deep_zip_name = Deep(32000);
  // A message shows at most 100 bytes of a name and then an ellipsis. The zip case and the pax
  // case begin with the same 100 bytes, so they share this text.
  const std::string long_shown = deep_zip_name.substr(0, 100) + "\u2026";
  struct HostileCase {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string error;                     // the archive refused whole; or
    std::vector<ArchiveProblem> problems;  // what it leaves out
    std::vector<std::string> top;          // and what is kept at its top
  };
  // Where the cost lies decides what is lost. A zip describes each entry's packing by itself, so
  // an entry that asks for too much is left out and GOOD.ANS stays. In the 7z and tar.xz cases the
  // demand comes from a block or header that the files depend on, so the whole archive is refused.
  // The last cases are harmless shapes that must still be read in full.
  const HostileCase kCases[] = {
      {"tar.gz whose entry left out is 4 GB of zeros",
       ZerosLeftOut(archive_write_add_filter_gzip, good, 200),
       "",
       past_the_bound,
       {"GOOD.ANS"}},
      {"tar.bz2 whose entry left out is 4 GB of zeros",
       ZerosLeftOut(archive_write_add_filter_bzip2, good, 200),
       "",
       past_the_bound,
       {"GOOD.ANS"}},
      {"tar.xz whose entry left out is 4 GB of zeros",
       ZerosLeftOut(archive_write_add_filter_xz, good, 200),
       "",
       past_the_bound,
       {"GOOD.ANS"}},
      {"a zip entry named a/ 32,000 times",
       Make(kZipStored, {{"A.ANS", good}, {deep_zip_name, "", AE_IFDIR}}),
       "",
       {{long_shown, "a name longer than 1024 bytes; left out"}},
       {"A.ANS"}},
      {"a tar.gz whose pax path is a/ 100,000 times",
       Make(kTarGz, {{"A.ANS", good}, {deep_zip_name + deep_zip_name + "x.ans", "x"}}),
       "",
       {{long_shown, "a name longer than 1024 bytes; left out"}},
       {"A.ANS"}},
      {"a 7z whose LZMA2 dictionary is 1536 MB",
       SevenZipDictionary(Make(k7zLzma2, {{"A.ANS", good}}), kLzma2Dictionary1536),
       "PACK: a dictionary of 1536 MB, more than the 64 MB an archive may ask to set aside"},
      {"a 7z whose header's dictionary is 1536 MB",
       SevenZipHeaderDictionary(Make(k7z, {{"A.ANS", good}, {"B.ANS", good}}), 1536u << 20),
       "PACK: a dictionary of 1536 MB, more than the 64 MB an archive may ask to set aside"},
      {"a 7z whose solid block unpacks to 129 MB",
       Make(k7zDeflate, {{"A.ANS", good}, {"ZERO.ANS", std::string(129 << 20, '\0')}}),
       "PACK: a block that unpacks to 129 MB at once, more than the 128 MB an archive may "
       "unpack"},
      {"a tar.xz whose block asks for 1536 MB",
       XzDictionary(Bytes(Compressed(archive_write_add_filter_xz,
                                     TarHeader("A.ANS", good.size()) + good +
                                         std::string(512 - good.size() % 512 + 1024, '\0'))),
                    kLzma2Dictionary1536),
       "PACK: a decoder of 1536 MB, more than the 64 MB an archive may ask to set aside"},
      {"a zip entry packed by LZMA with a dictionary of 1536 MB",
       ZipPackedBy(14, good, ZipLzmaHead(1536u << 20)),
       "",
       {{"A.ANS",
         "a dictionary of 1536 MB, more than the 64 MB an archive may ask to set aside; left out"}},
       {"GOOD.ANS"}},
      {"a zip entry packed by PPMd with a model of 256 MB",
       ZipPackedBy(98, good, "\xF0\x0F"),
       "",
       {{"A.ANS",
         "a model of 256 MB, more than the 64 MB an archive may ask to set aside; left out"}},
       {"GOOD.ANS"}},
      {"a zip entry packed by XZ whose block asks for 1536 MB",
       [&] {
         // The entry's data is a complete xz stream whose block header is altered to ask for the
         // large dictionary; it is then wrapped in a zip under method 95.
         std::vector<uint8_t> xz = XzDictionary(
             Bytes(Compressed(archive_write_add_filter_xz, good)), kLzma2Dictionary1536);
         return ZipPackedBy(95, good, std::string(xz.begin(), xz.end()));
       }(),
       "",
       {{"A.ANS",
         "a decoder of 1536 MB, more than the 64 MB an archive may ask to set aside; left out"}},
       {"GOOD.ANS"}},
      {"a 7z whose header is encrypted", SevenZipEncryptedHeader(),
       "PACK: encrypted, its list of files too"},
      {"a tar made of the current folder (\"./\")",
       Make(kTarGz, {{"./", "", AE_IFDIR},
                     {"./A.ANS", good},
                     {"./sub/", "", AE_IFDIR},
                     {"./sub/B.ANS", "b"}}),
       "",
       {},
       {"A.ANS", "sub"}},
      {"a cpio whose hard links bring the data last",
       Bytes(Newc("ONE.ANS", 7, 2, "") + Newc("TWO.ANS", 7, 2, good) +
             Newc("TRAILER!!!", 0, 1, "", 0)),
       "",
       {},
       {"ONE.ANS", "TWO.ANS"}},
      {"a tar whose hard link follows its file",
       Bytes(TarHeader("ONE.ANS", good.size()) + good + std::string(512 - good.size() % 512, '\0') +
             TarHeader("TWO.ANS", 0, '1', "ONE.ANS") + std::string(1024, '\0')),
       "",
       {},
       {"ONE.ANS", "TWO.ANS"}},
  };
  for (const HostileCase& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string error;
    std::optional<Archive> archive = Archive::Read(c.bytes, "PACK", &error);
    if (!c.error.empty()) {
      EXPECT_FALSE(archive);
      // Only the beginning is compared, so the message may go on after the expected text.
      EXPECT_EQ(error.substr(0, c.error.size()), c.error);
      continue;
    }
    ASSERT_TRUE(archive) << error;
    EXPECT_EQ(archive->problems(), c.problems);
    EXPECT_EQ(TopNames(*archive), c.top);
    // Every file at the top of these archives was packed with the same content, so one comparison
    // fits them all. For the hard link cases it shows that both names give the data, wherever in
    // the archive it was stored.
    for (const ArchiveItem& item : *archive->Folder("")) {
      if (!item.folder) {
        EXPECT_EQ(Content(&item), good) << item.name;
      }
    }
  }
}

// Many directory entries that point at one piece of data would multiply it at no cost to the
// archive. The first entry keeps the data and every later one is left out by name.
TEST(Archive, EntriesThatShareTheirDataAreEachNamed) {
  std::vector<uint8_t> zip = ZipSharingOneEntry(4000, Art(3, 5000));
  std::string error;
  std::optional<Archive> archive = Archive::Read(zip, "PACK", &error);
  ASSERT_TRUE(archive) << error;
  // Of 4000 entries only X0.ANS is kept, so problem i belongs to entry X(i+1), and the last, 3998,
  // to X3999.ANS. The count has to be asserted before the list is indexed.
  ASSERT_EQ(archive->problems().size(), 3999u);
  EXPECT_EQ(archive->problems()[0],
            (ArchiveProblem{"X1.ANS", "shares its data with X0.ANS; left out"}));
  EXPECT_EQ(archive->problems()[3998].entry, "X3999.ANS");
  EXPECT_EQ(TopNames(*archive), std::vector<std::string>{"X0.ANS"});
  EXPECT_EQ(Content(&archive->Folder("")->front()), Art(3, 5000));
}

// Every byte unpacked counts, of entries left out too: up to the bound the
// reading goes on, one byte past it stops.
TEST(Archive, TheBoundOfUnpackingIsExact) {
  ArchiveLimits limits;
  limits.unpacked_bytes = 2 << 20;
  // A.ANS and B.ANS unpack to a byte each.
  const std::string skipped(limits.unpacked_bytes - 2, '\0');
  const std::vector<ArchiveProblem> leads_out = {
      {"../X.ANS", "a name that leads out of the archive (\"..\"); left out"}};
  struct BoundCase {
    std::string left_out;
    std::vector<ArchiveProblem> problems;
    std::vector<std::string> kept;
  };
  // With one more byte the entry that is left out brings the count to exactly 2 MB and still
  // passes; B's byte is the first past the bound. So the second problem names B.ANS and not
  // ../X.ANS, and A.ANS, read before, is kept.
  const BoundCase kCases[] = {
      {skipped, leads_out, {"A.ANS", "B.ANS"}},
      {skipped + '\1',
       {leads_out[0],
        {"B.ANS",
         "the archive unpacks to more than 2 MB; it and the entries after it are left out"}},
       {"A.ANS"}},
  };
  for (const BoundCase& c : kCases) {
    SCOPED_TRACE(c.left_out.size());
    std::string error;
    std::optional<Archive> archive =
        Archive::Read(Make(kTarGz, {{"A.ANS", "a"}, {"../X.ANS", c.left_out}, {"B.ANS", "b"}}),
                      "PACK", &error, limits);
    ASSERT_TRUE(archive) << error;
    EXPECT_EQ(archive->problems(), c.problems);
    EXPECT_EQ(TopNames(*archive), c.kept);
  }
}

// The callback is asked again and again during the reading, also while the 8 MB of an entry that
// is left out are passed over. Once it returns true, Read gives no archive at all, not even with
// the A.ANS it had already read.
TEST(Archive, ReadingEndsWhenAsked) {
  std::vector<uint8_t> tar =
      Make(kTarGz, {{"A.ANS", "a"}, {"../X.ANS", std::string(8 << 20, '\0')}, {"B.ANS", "b"}});
  int asked = 0;
  std::string error;
  EXPECT_FALSE(Archive::Read(tar, "PACK", &error, {}, [&] { return ++asked == 3; }));
  EXPECT_EQ(error, "PACK: its reading was ended");
  EXPECT_EQ(asked, 3) << "not asked again once it said to end";
}

// IsArchive on a file and Read on the same bytes must give the same answer, so each case checks
// both. Formats with weak signatures are the hard part: NULs or art must not pass for a tar or a
// zip.
TEST(Archive, AFileIsAnArchiveOnlyWithoutDoubt) {
  TempDir dir;
  const std::string art = "\x1b[0;1;33mart\r\n" + Art(2, 2000);
  std::vector<uint8_t> zip = Make(kZipDeflated, {{"A.ANS", "a"}});
  std::vector<uint8_t> tar = Make(kTar, {{"A.ANS", "a"}});
  struct FileCase {
    const char* name;
    std::string bytes;
    bool archive;
  };
  // A zip's directory stands at its end, so a reader that searches from there would accept art
  // with a zip behind it. An empty tar holds nothing but NULs and cannot be told from a file of
  // NULs, so it is refused, compressed or not.
  const FileCase kCases[] = {
      {"a zip", std::string(zip.begin(), zip.end()), true},
      {"a tar", std::string(tar.begin(), tar.end()), true},
      {"an empty tar: blocks of NULs", std::string(10240, '\0'), false},
      {"BinaryText whose first 512 bytes are NUL", std::string(512, '\0') + art, false},
      {"art with a zip appended", art + std::string(zip.begin(), zip.end()), false},
      {"art", art, false},
      {"a tar's header with a wrong checksum",
       [&] {
         std::string t(tar.begin(), tar.end());
         // The checksum field of a tar header begins at offset 148 with its highest octal digit.
         // With a 7 there it states at least 0700000, or 229,376, while 512 bytes can add up to no
         // more than 130,560, so it can never be right.
         t[148] = '7';
         return t;
       }(),
       false},
      {"an empty tar.gz", Compressed(archive_write_add_filter_gzip, std::string(10240, '\0')),
       false},
      {"a tar.gz", Compressed(archive_write_add_filter_gzip, std::string(tar.begin(), tar.end())),
       true},
  };
  for (const FileCase& c : kCases) {
    SCOPED_TRACE(c.name);
    dir.Write("file", c.bytes);
    EXPECT_EQ(IsArchive(dir.path / "file"), c.archive);
    std::string error;
    EXPECT_EQ(bool(Archive::Read(Bytes(c.bytes), "FILE", &error)), c.archive) << error;
  }
}

// The machine's DOS with a pack as its drive: what a program's searches
// list and its opens read, as from a host folder.
TEST(ArchiveFolder, TheDosListsAndServesThePackByteForByte) {
  // The searches name these files by their DOS aliases, and kOpens refers to them by index, so
  // their order matters.
  const std::vector<Member> members = {
      {"ZV-TUTORIAL-WITH-A-LONG-NAME.ANS", Art(1, 70000)},
      {"ZV-TUTORIAL-WITH-ANOTHER-NAME.ANS", Art(2, 300)},
      {"FILE_ID.DIZ", "a pack\r\n"},
      {"sub/deeper/x.ans", Art(3, 5000)},
      {"sub/y.asc", ""},
      {"Long Folder Name/in.ans", Art(4, 900)},
      {".hidden.ans", "h"},
  };
  // The archive is shared and const, so each DosCalls below can serve the same pack without a
  // copy. The result is dereferenced unchecked, and no error text is asked for.
  auto archive = std::make_shared<const Archive>(
      *Archive::Read(Make(kZipDeflated, members), "PACK.ZIP", nullptr));
  struct FindCase {
    const char* cwd;
    const char* pattern;
    uint8_t mask;
    std::vector<std::string> want;
  };
  // The mask holds DOS attribute bits: 10h adds folders and 02h hidden files, while plain files
  // are listed under every mask here. Long names are shown as an alias of six characters, "~" and
  // a number, which tells apart the two that both begin with ZV-TUT. A ".." beyond the root stays
  // at the root, as "..\..\*.DIZ" from /sub shows.
  const FindCase kFinds[] = {
      {"", "*.*", 0x20, {"FILE_ID.DIZ", "ZV-TUT~1.ANS", "ZV-TUT~2.ANS"}},
      {"", "*.ANS", 0x21, {"ZV-TUT~1.ANS", "ZV-TUT~2.ANS"}},
      {"", "*.*", 0x10, {"FILE_ID.DIZ", "LONGFO~1", "SUB", "ZV-TUT~1.ANS", "ZV-TUT~2.ANS"}},
      // A name that begins with a dot is hidden, as DOS has it.
      {"", "*.ANS", 0x22, {"HIDDEN~1.ANS", "ZV-TUT~1.ANS", "ZV-TUT~2.ANS"}},
      {"", "SUB\\*.*", 0x30, {"DEEPER", "Y.ASC"}},
      {"", "sub/deeper/*.ans", 0x20, {"X.ANS"}},
      {"", "LONGFO~1\\*.ANS", 0x20, {"IN.ANS"}},
      {"", "Long Folder Name/*.ANS", 0x20, {"IN.ANS"}},
      {"/sub", "*.*", 0x20, {"Y.ASC"}},
      {"/sub", "..\\..\\*.DIZ", 0x20, {"FILE_ID.DIZ"}},
      {"/sub/deeper", "\\SUB\\DEEPER\\*.*", 0x20, {"X.ANS"}},
      {"", "C:\\*.DIZ", 0x20, {"FILE_ID.DIZ"}},
  };
  for (const FindCase& c : kFinds) {
    SCOPED_TRACE(std::string(c.cwd) + " " + c.pattern);
    // A fresh machine for each case, so that no current folder or search state carries over from
    // the one before.
    DosCalls dos({.ems_pages = 0, .directory = c.cwd, .archive = archive});
    EXPECT_EQ(dos.Find(c.pattern, c.mask), c.want);
  }

  // Every file, by DOS path and by its name in the pack, reads as it went in.
  struct OpenCase {
    const char* name;
    // The index in `members` of the file whose bytes must come back.
    size_t member;
  };
  const OpenCase kOpens[] = {
      {"ZV-TUT~1.ANS", 0},     {"zv-tut~2.ans", 1},       {"ZV-TUTORIAL-WITH-A-LONG-NAME.ANS", 0},
      {"\\FILE_ID.DIZ", 2},    {"SUB\\DEEPER\\X.ANS", 3}, {"sub/y.asc", 4},
      {"LONGFO~1\\IN.ANS", 5},
  };
  DosCalls dos({.ems_pages = 0, .archive = archive});
  for (const OpenCase& c : kOpens) {
    SCOPED_TRACE(c.name);
    uint16_t handle = dos.Open(c.name);
    std::string read;
    // Reads in pieces until one comes back empty, which is the end of the file. The 70000 bytes of
    // the first member take pieces of 32000, 32000 and 6000, so the position has to be carried
    // from call to call.
    for (std::string piece; !(piece = dos.Read(handle, 32000)).empty();) read += piece;
    // Function 3Eh closes the handle; the count of open files after the loop depends on it.
    dos.Call(0x3E00, handle);
    EXPECT_TRUE(read == members[c.member].bytes) << read.size() << " bytes read";
  }
  EXPECT_EQ(dos.m.dos().open_files(), 0u);
  // The size a search reports is the file's.
  dos.Find("ZV-TUT~1.ANS", 0x20);
  // A search leaves the file's size at offset 1Ah of its result in the DTA. The address is the
  // real mode sum of segment times 16 and offset.
  const uint32_t size_at = (uint32_t(DosCalls::kSeg) << 4) + DosCalls::kDta + 0x1A;
  // The size is 32 bits, low word first: 70000 is 1170h in the low word and 1 in the high one. A
  // size kept in 16 bits would come out as 4464.
  EXPECT_EQ(dos.m.memory().Read16(size_at) | uint32_t(dos.m.memory().Read16(size_at + 2)) << 16,
            70000u);

  // Nothing is written, a folder is no file, and what is not there is not found.
  struct ErrorCase {
    const char* name;
    uint16_t ax, want;
  };
  // AX holds function 3Dh with the access mode in its low byte: 0 to read, 1 to write, 2 for both.
  // A missing name in a folder that exists gives file not found, a missing folder path not found.
  // "/etc/passwd" is looked up inside the pack, which has no folder "etc", so it never reaches the
  // host's file.
  const ErrorCase kErrors[] = {
      {"FILE_ID.DIZ", 0x3D01, kDosAccessDenied}, {"FILE_ID.DIZ", 0x3D02, kDosAccessDenied},
      {"SUB", 0x3D00, kDosAccessDenied},         {"NOPE.ANS", 0x3D00, kDosFileNotFound},
      {"NOPE\\X.ANS", 0x3D00, kDosPathNotFound}, {"/etc/passwd", 0x3D00, kDosPathNotFound},
  };
  for (const ErrorCase& c : kErrors) {
    SCOPED_TRACE(c.name);
    Regs r = dos.CallWith(c.name, c.ax);
    // DOS reports failure by the carry flag, and only then is AX an error code and not a handle.
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, c.want);
  }
}

}  // namespace
}  // namespace sg
