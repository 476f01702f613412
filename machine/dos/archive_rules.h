// What an art pack may hold, and why an entry of one is left out: one set of
// rules for every reader of packs, the host's (through libarchive) and the
// page's (its own zip reader, which asks the WebAssembly machine). The names
// an entry may have, the bounds, the words of every reason, and the folders
// of what is kept, each holding its items by their own names, so that what
// a pack costs grows with the length of its names, not with their depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_names.h"

namespace sg {

// What one archive may take.
struct ArchiveLimits {
  uint64_t archive_bytes = uint64_t(64) << 20;    // the archive itself, as stored
  uint64_t file_bytes = uint64_t(16) << 20;       // one file unpacked
  uint64_t total_bytes = uint64_t(64) << 20;      // all files kept, unpacked
  uint64_t unpacked_bytes = uint64_t(128) << 20;  // unpacked in all, kept or not
  uint64_t decoder_bytes = uint64_t(64) << 20;    // what one decoder may set aside (a dictionary)
  uint32_t entries = 4096;                        // entries read, of every kind
  uint32_t name_bytes = 1024;                     // an entry's whole name, in UTF-8
  uint32_t part_bytes = 255;                      // a part of it, as a file system holds one
  uint32_t depth = 32;                            // folders that a name goes down
};

// Something of the archive that is not served: the entry's name as a
// message shows it (ShownName), and why.
struct ArchiveProblem {
  std::string entry;
  std::string reason;
  // What it concerns: the entry at path ("SUB/X.ANS"; empty where its name
  // is no path in the archive), or the whole pack (a bound reached, the
  // archive damaged), whichever of its files is asked for.
  std::string path;
  bool whole_pack = false;
  // Alike where a message tells them alike.
  friend bool operator==(const ArchiveProblem& a, const ArchiveProblem& b) {
    return a.entry == b.entry && a.reason == b.reason;
  }
};

// The most problems of one archive told one by one; the others are counted.
constexpr size_t kProblemsTold = 10;
// The line that counts the problems not told one by one.
std::string MoreProblems(size_t count);

// Why an archive's reading stops: it unpacks to more than bound bytes.
std::string UnpacksPast(uint64_t bound);
// Why a file's data is not served, in the words of every reader: damaged
// (with what the decoder or the check says), or not the size it states.
std::string Damaged(std::string_view detail);
constexpr std::string_view kPastItsSize = "unpacks to more than its stated size";
constexpr std::string_view kShortOfItsSize = "damaged (shorter than its stated size)";

// A name for a message: control characters (C0, DEL and C1) as "?", a long
// one cut after its first hundred bytes (with "…"), and "(no name)" for none.
std::string ShownName(std::string_view name);

// An entry's name in UTF-8 from its bytes as the archive stores them: UTF-8
// where the archive says so (none when they are not), otherwise code page
// 437, the character set of the DOS that made most packs.
std::optional<std::string> EntryName(std::string_view bytes, bool utf8);
// A zip entry's name from its central directory: its Unicode path field
// (extra field 7075h) where that is there and made from this very name,
// else the name as EntryName reads it by the entry's UTF-8 flag; "\" read
// as "/", as names made on DOS have it.
std::optional<std::string> ZipEntryName(std::string_view name, bool utf8_flag,
                                        std::string_view extra);

// A file or folder directly in a folder of an archive.
struct ArchiveItem {
  std::string name;  // one part of a path, in UTF-8
  bool folder = false;
  int64_t mtime = 0;                       // seconds since 1970, UTC
  std::shared_ptr<const PackedFile> file;  // files
  uint32_t items = 0;                      // folders: its place in ArchiveFolders
};

// The folders of an archive by their items.
class ArchiveFolders {
 public:
  // The items of the folder at path ("" the top; parts joined by "/"),
  // sorted byte-wise by name; none when there is no such folder.
  const std::vector<ArchiveItem>* Folder(std::string_view path) const;

 private:
  std::vector<std::vector<ArchiveItem>> folders_{1};  // [0] the top
  friend class ArchiveRules;
};

// What a reader knows of an entry from its header, before its data.
struct ArchiveEntry {
  enum Kind : uint8_t { kFile, kFolder, kOther };  // other: a symbolic link, a device ...
  std::optional<std::string> name;                 // UTF-8; none where it could not be read
  Kind kind = kFile;
  bool encrypted = false;
  std::optional<uint64_t> size;  // as its header states it
  int64_t mtime = 0;
  // The entry of the archive whose file this one is too (a hard link).
  std::optional<std::string> hard_link;
  // An entry before it whose data its header points at as its own.
  std::optional<std::string> shares_data_with;
};

// One pass over an archive's entries in their order: each is taken or left
// out, and what is taken makes the archive's folders.
class ArchiveRules {
 public:
  explicit ArchiveRules(const ArchiveLimits& limits = {}) : limits_(limits) {}
  const ArchiveLimits& limits() const { return limits_; }

  // Why an archive of this many bytes is not read; empty when it is.
  std::string Refused(uint64_t archive_bytes) const;
  // Why a decoder that would set aside this many bytes is not started;
  // empty when it may be.
  std::string DecoderRefused(uint64_t bytes, std::string_view what) const;

  enum class Take : uint8_t {
    kData,     // a file: unpack its data (at most Room() bytes), then Keep it or leave it out
    kDone,     // nothing to unpack: a folder, the top, a hard link to a file kept
    kLeftOut,  // left out, with its problem
    kStop,     // left out with its problem, and every entry after it
  };
  struct Verdict {
    Take take;
    ArchiveProblem problem;  // when left out
  };
  Verdict Admit(const ArchiveEntry& entry);

  // For the entry admitted last: its path in the archive ("SUB/X.ANS"), the
  // most its data may unpack to, and the problem of data that unpacked to
  // more than that.
  std::string Path() const;
  uint64_t Room() const;
  ArchiveProblem Outgrown(uint64_t bytes) const;
  // The entry admitted last is kept, a file of `bytes` bytes.
  void Keep(std::shared_ptr<const PackedFile> file, uint64_t bytes);
  // The entry admitted last is left out for why ("damaged (...)").
  ArchiveProblem LeftOut(std::string_view why) const;
  // The archive cannot be read past the entry named last: the rest is left out.
  ArchiveProblem DamagedAfter(std::string_view detail) const;
  // The entry last named, as a message shows it: "(start)" before any.
  const std::string& last_shown() const { return shown_; }

  // Counts bytes unpacked, kept or not: once they pass the bound, the
  // problem that stops the reading (named after the entry admitted last).
  std::optional<ArchiveProblem> Unpacked(uint64_t bytes);

  uint64_t bytes_kept() const { return bytes_kept_; }
  // The paths of the folders, each before those in it.
  std::vector<std::string> FolderPaths() const;
  // The folders of what was kept; the rules are used up.
  ArchiveFolders TakeFolders();

 private:
  // A name's place in the folders: a folder, or a file (its slot in files_,
  // which the names of one hard-linked file share).
  struct Node {
    std::map<std::string, uint32_t, std::less<>> children;  // folders: by name
    bool folder = true;
    int64_t mtime = 0;
    uint32_t slot = 0;
  };
  std::optional<std::vector<std::string>> Parts(const std::string& name, std::string& why) const;
  // The node that the first `count` parts name; none where there is none,
  // with *file_at the number of parts that lead to a file on the way.
  std::optional<uint32_t> Find(const std::vector<std::string>& parts, size_t count,
                               size_t* file_at = nullptr) const;
  // The folders of the first `count` parts, made where missing; why not
  // (one of them is a file), or empty.
  std::string MakeFolders(const std::vector<std::string>& parts, size_t count);
  ArchiveProblem Problem(std::string_view why) const;
  ArchiveProblem PackProblem(std::string_view why) const;
  Verdict Link(const ArchiveEntry& entry);
  void Put(uint32_t slot, int64_t mtime);

  ArchiveLimits limits_;
  std::vector<Node> nodes_{Node{}};  // [0] the top
  std::vector<std::shared_ptr<const PackedFile>> files_;
  uint32_t entries_ = 0;
  uint64_t bytes_kept_ = 0, unpacked_ = 0;
  bool stopped_ = false;
  // The entry admitted last.
  std::string shown_ = "(start)";
  std::vector<std::string> parts_;
  int64_t mtime_ = 0;
  std::optional<uint32_t> linked_slot_;  // a hard link's file, when the link brings the data
};

}  // namespace sg
