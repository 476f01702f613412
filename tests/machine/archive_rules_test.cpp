// The rules of what a pack holds, alone: names as the archive spells them,
// and what an archive's entries, in their order, keep and leave out.
#include "dos/archive_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive_problem_print.h"

namespace sg {
namespace {

TEST(ArchiveNames, DecodedAsTheArchiveSays) {
  struct NameCase {
    const char* bytes;
    bool utf8;
    std::optional<std::string> want;
  };
  const NameCase kCases[] = {
      {"caf\x82.ans", false, "caf\u00E9.ans"},            // code page 437
      {"caf\xC3\xA9.ans", true, "caf\u00E9.ans"},         // the zip's UTF-8 flag
      {"caf\xC3\xA9.ans", false, "caf\u251C\u2310.ans"},  // the same bytes without it
      {"\xB0\xB1\xB2\xDB \xE1\xFF", false, "\u2591\u2592\u2593\u2588 \u00DF\u00A0"},
      {"ctl\x01\x7F", false, "ctl\x01\x7F"},  // the first half is ASCII, controls too
      {"\xFF\xFE", true, std::nullopt},       // no UTF-8
      {"\xC0\xAF", true, std::nullopt},       // an overlong "/"
      {"\xED\xA0\x80", true, std::nullopt},   // a surrogate
      {"\xF4\x90\x80\x80", true, std::nullopt},
      {"\xF0\x9F\x8E\xA8.ans", true, "\U0001F3A8.ans"},
  };
  for (const NameCase& c : kCases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(EntryName(c.bytes, c.utf8), c.want);
  }
}

// A zip's Unicode path field (7075h): version 1, the CRC-32 of the name it
// stands for, then that name in UTF-8.
std::string UnicodePath(uint32_t crc, std::string_view name) {
  std::string field = {'\x75', '\x70', char(5 + name.size()), '\0', '\1'};
  for (int i = 0; i < 4; ++i) field += char(crc >> (8 * i));
  return field + std::string(name);
}

TEST(ArchiveNames, AZipsUnicodePathFieldWinsOnlyWhereItIsForThatName) {
  const uint32_t crc_of_cafe = 0x38862F60;                       // CRC-32 of "caf\x82.ans"
  const std::string other = {'\x55', '\x54', '\1', '\0', '\7'};  // a time field before it
  EXPECT_EQ(ZipEntryName("caf\x82.ans", false, other + UnicodePath(crc_of_cafe, "Café.ans")),
            "Café.ans");
  EXPECT_EQ(ZipEntryName("caf\x82.ans", false, UnicodePath(crc_of_cafe + 1, "Café.ans")),
            "caf\u00E9.ans")
      << "a field made for another name";
  EXPECT_EQ(ZipEntryName("caf\x82.ans", false, UnicodePath(crc_of_cafe, "").substr(0, 7)),
            "caf\u00E9.ans")
      << "a field cut short";
  EXPECT_EQ(ZipEntryName("C:\\DOS\\X.ANS", false, ""), "C:/DOS/X.ANS");
}

TEST(ArchiveNames, MessagesShowNoControlCharacters) {
  EXPECT_EQ(ShownName("a\x1b[2Jb\x7F\xC2\x9B"
                      "31mc\xC3\xA9"),
            "a?[2Jb??31mc\u00E9");
  EXPECT_EQ(ShownName(""), "(no name)");
  EXPECT_EQ(ShownName(std::string(120, 'a')), std::string(120, 'a'));
  // Cut before the "é" whose second byte would be the 101st.
  EXPECT_EQ(ShownName(std::string(99, 'a') + "\u00E9" + std::string(40, 'b')),
            std::string(99, 'a') + "\u2026");
}

// What the rules say of each entry of an archive in turn, and the folders
// that are left.
struct Step {
  ArchiveEntry entry;
  ArchiveRules::Take take;
  std::string reason;  // of a problem, if any
};

// A file the rules keep: its size is all they ask of it.
class Sized final : public PackedFile {
 public:
  explicit Sized(uint32_t size) : size_(size) {}
  uint32_t size() const override { return size_; }
  const std::vector<uint8_t>* Bytes(std::string*) const override { return nullptr; }

 private:
  uint32_t size_;
};

void Play(ArchiveRules& rules, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    SCOPED_TRACE(step.entry.name.value_or("(none)"));
    ArchiveRules::Verdict v = rules.Admit(step.entry);
    EXPECT_EQ(v.take, step.take);
    EXPECT_EQ(v.problem.reason, step.reason);
    if (v.take == ArchiveRules::Take::kData) {
      const uint64_t size = step.entry.size.value_or(0);
      rules.Keep(std::make_shared<Sized>(uint32_t(size)), size);
    }
  }
}

ArchiveEntry File(std::string name, uint64_t size = 1) {
  return {.name = std::move(name), .size = size};
}
ArchiveEntry Folder(std::string name) {
  return {.name = std::move(name), .kind = ArchiveEntry::kFolder};
}

constexpr auto kData = ArchiveRules::Take::kData, kDone = ArchiveRules::Take::kDone,
               kLeftOut = ArchiveRules::Take::kLeftOut, kStop = ArchiveRules::Take::kStop;

TEST(ArchiveRules, NamesThatAreKeptAndNamesThatAreNot) {
  const std::string deep32 = [] {
    std::string s;
    for (int i = 0; i < 32; ++i) s += "d/";
    return s;
  }();
  // Five parts of 204 bytes: 1,024 in all.
  const std::string part(204, 'l');
  const std::string long_name = part + "/" + part + "/" + part + "/" + part + "/" + part;
  ArchiveRules rules;
  Play(rules,
       {
           {Folder("."), kDone, ""},
           {Folder("./"), kDone, ""},
           {File("./A.ANS"), kData, ""},
           {File("./"), kLeftOut, "no name; left out"},
           {File("sub\\B.ANS"), kData, ""},
           {File("SUB/B.ANS"), kData, ""},  // another folder: names keep their case
           {File("sub/B.ANS"), kLeftOut, "given twice; the first one is kept"},
           {Folder("sub"), kDone, ""},  // a folder given again
           {File("sub"), kLeftOut, "given twice; the first one is kept"},
           {File("A.ANS/x"), kLeftOut, "its folder A.ANS is a file of the archive; left out"},
           {Folder("A.ANS/y/"), kLeftOut, "its folder A.ANS is a file of the archive; left out"},
           {File(deep32 + "deepest.ans"), kData, ""},
           {File(deep32 + "d/deeper.ans"), kLeftOut, "more than 32 folders deep; left out"},
           {Folder(deep32 + "d"), kLeftOut, "more than 32 folders deep; left out"},
           {File(std::string(255, 'n')), kData, ""},
           {File(std::string(256, 'n')), kLeftOut,
            "a part of its name longer than 255 bytes; left out"},
           {File(long_name), kData, ""},
           {File(long_name + "x"), kLeftOut, "a name longer than 1024 bytes; left out"},
           {File("\u00C9t\u00E9.ans"), kData, ""},
           {File("c1\xC2\x9B.ans"), kLeftOut, "control characters in its name; left out"},
           {{.name = std::nullopt},
            kLeftOut,
            "a name that cannot be read in the character set its archive gives; left out"},
           {{.name = "link.ans", .kind = ArchiveEntry::kOther},
            kLeftOut,
            "not a regular file (a link, a device or the like); left out"},
           {{.name = "secret.ans", .encrypted = true}, kLeftOut, "encrypted; left out"},
           {{.name = "again.ans", .shares_data_with = "A.ANS"},
            kLeftOut,
            "shares its data with A.ANS; left out"},
       });
  std::vector<std::string> folders = {"SUB", "d"};
  for (int i = 1; i < 32; ++i) folders.push_back(folders.back() + "/d");
  folders.push_back(part);
  for (int i = 1; i < 4; ++i) folders.push_back(folders.back() + "/" + part);
  folders.push_back("sub");
  EXPECT_EQ(rules.FolderPaths(), folders);
  ArchiveFolders kept = rules.TakeFolders();
  std::vector<std::string> top;
  for (const ArchiveItem& item : *kept.Folder("")) top.push_back(item.name);
  EXPECT_EQ(top, (std::vector<std::string>{"A.ANS", "SUB", "d", part, std::string(255, 'n'), "sub",
                                           "\u00C9t\u00E9.ans"}));
  ASSERT_NE(kept.Folder(folders[32]), nullptr);
  EXPECT_EQ(kept.Folder(folders[32])->front().name, "deepest.ans");
  EXPECT_EQ(kept.Folder("A.ANS"), nullptr) << "a file is no folder";
  EXPECT_EQ(kept.Folder("nope"), nullptr);
}

TEST(ArchiveRules, BoundsOfFilesEntriesAndUnpacking) {
  constexpr uint64_t kMB = 1 << 20, kHalf = kMB / 2;
  ArchiveLimits limits;
  limits.file_bytes = kMB;
  limits.total_bytes = 3 * kMB;
  limits.entries = 6;
  limits.unpacked_bytes = 4 * kMB;
  ArchiveRules rules(limits);
  Play(rules, {
                  {File("BIG.ANS", kMB + 1), kLeftOut, "larger than 1 MB unpacked; left out"},
                  {File("A.ANS", kMB), kData, ""},
                  {File("B.ANS", kMB), kData, ""},
                  {File("C.ANS", kHalf), kData, ""},
                  {File("D.ANS", kHalf + 1), kLeftOut,
                   "over the 3 MB that the files of an archive may take; left out"},
                  {File("E.ANS", kHalf), kData, ""},
              });
  EXPECT_EQ(rules.bytes_kept(), 3 * kMB);
  // Unpacking counts every byte up to the bound, and stops past it.
  EXPECT_EQ(rules.Unpacked(4 * kMB), std::nullopt);
  EXPECT_EQ(rules.Unpacked(1), (ArchiveProblem{"E.ANS",
                                               "the archive unpacks to more than 4 MB; it and the "
                                               "entries after it are left out"}));
  EXPECT_EQ(rules.Admit(File("F.ANS")).take, kStop) << "nothing after the stop";

  // Entries of every kind count, those left out too.
  ArchiveRules counted(limits);
  Play(counted,
       {{File("1"), kData, ""},
        {File("2"), kData, ""},
        {File("3"), kData, ""},
        {Folder("4"), kDone, ""},
        {File("5"), kData, ""},
        {File("../6"), kLeftOut, "a name that leads out of the archive (\"..\"); left out"},
        {File("7"), kStop, "more than 6 entries; it and those after it are left out"}});

  // A file of unknown size may take what is left of both bounds.
  ArchiveRules room(limits);
  Play(room,
       {{File("A", kMB), kData, ""}, {File("B", kMB), kData, ""}, {File("C", kHalf), kData, ""}});
  EXPECT_EQ(room.Admit({.name = "D"}).take, kData);
  EXPECT_EQ(room.Room(), kHalf);
  EXPECT_EQ(room.Outgrown(kHalf + 1).reason,
            "over the 3 MB that the files of an archive may take; left out");
  EXPECT_EQ(room.Outgrown(kMB + 1).reason, "larger than 1 MB unpacked; left out");
}

// A tar's hard link comes after the file and has no data; a cpio's links
// come first, empty, and the last brings the data: either way every name
// serves the data.
TEST(ArchiveRules, HardLinksGiveTheDataToEveryName) {
  ArchiveRules rules;
  Play(rules, {
                  {File("TAR.ANS", 5), kData, ""},
                  {{.name = "sub/LINK.ANS", .size = 0, .hard_link = "TAR.ANS"}, kDone, ""},
                  {File("ONE.ANS", 0), kData, ""},
                  {{.name = "TWO.ANS", .size = 0, .hard_link = "ONE.ANS"}, kDone, ""},
                  {{.name = "THREE.ANS", .size = 7, .hard_link = "ONE.ANS"}, kData, ""},
                  {{.name = "LOST.ANS", .size = 0, .hard_link = "../x"},
                   kLeftOut,
                   "a hard link to ../x, which is not kept; left out"},
                  {{.name = "DIR.ANS", .hard_link = "sub"},
                   kLeftOut,
                   "a hard link to sub, which is not kept; left out"},
              });
  EXPECT_EQ(rules.bytes_kept(), 12u);
  ArchiveFolders kept = rules.TakeFolders();
  auto size_of = [&](std::string_view folder, std::string_view name) -> int {
    for (const ArchiveItem& item : *kept.Folder(folder))
      if (item.name == name) return int(item.file->size());
    return -1;
  };
  EXPECT_EQ(size_of("", "TAR.ANS"), 5);
  EXPECT_EQ(size_of("sub", "LINK.ANS"), 5);
  EXPECT_EQ(size_of("", "ONE.ANS"), 7);
  EXPECT_EQ(size_of("", "TWO.ANS"), 7);
  EXPECT_EQ(size_of("", "THREE.ANS"), 7);
  EXPECT_EQ(size_of("", "LOST.ANS"), -1);
}

}  // namespace
}  // namespace sg
