// How DOS sees the host's directories: 8.3 names (short aliases for host
// names that do not fit), wildcard patterns with their DOS meaning, and paths
// with drive letters and either slash.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace sg {

class Archive;

// A file that DOS serves from memory (a file of an archive), its bytes got
// at its first open and kept.
class PackedFile {
 public:
  virtual ~PackedFile() = default;
  // The size a directory search reports.
  virtual uint32_t size() const = 0;
  // Its bytes; null, with why, where they cannot be had.
  virtual const std::vector<uint8_t>* Bytes(std::string* why = nullptr) const = 0;
};

// DOS file attributes.
enum : uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

// One file or directory as DOS reports it.
struct DosEntry {
  std::string dos_name;        // the host name in upper case where it fits 8.3, else an alias
  std::filesystem::path host;  // where it is on the host
  uint8_t attributes = 0;
  uint32_t size = 0;
  uint16_t time = 0, date = 0;  // DOS packed forms, UTC
  // A file of an archive (host is then its path in the archive, from "/",
  // and never a host file).
  std::shared_ptr<const PackedFile> packed;
};

namespace dos_names {

// The last part of an entry's host path, its name in its folder.
inline std::string_view HostName(const DosEntry& entry) {
  std::string_view path = entry.host.native();
  return path.substr(path.rfind('/') + 1);
}

// A host name DOS can use as it is: 1-8 characters, optionally "." and 1-3
// more, all printable ASCII other than the characters DOS reserves.
bool Fits(std::string_view host_name);
std::string Upper(std::string_view s);
// The 11 characters of a name or pattern as DOS compares them: the name part
// padded to 8 with blanks, the extension to 3; "*" fills the rest of its part
// with "?".
std::array<char, 11> FcbForm(std::string_view name);
// Does a DOS name match a pattern? Case does not count.
bool Matches(std::string_view pattern, std::string_view dos_name);
// Does a long host name (one DOS knows by an alias) match a pattern as typed?
// "*" stands for any run of characters, "?" for one; case does not count, and
// a pattern without "." matches only names without one. So 'zO-The*.ans'
// finds what the alias alone would hide.
bool MatchesLongName(std::string_view pattern, std::string_view host_name);

// The DOS names a directory has given its host names, kept for as long as
// the machine runs, as a VFAT directory stores them: a host name keeps its
// DOS name while files come and go around it, a new one gets a name nobody
// has had, and the name of one that went is not given to another.
class AliasTable {
 public:
  // Names the entries (each with its host path set, in byte-wise order of
  // host names). Names that fit are taken before aliases are made, so that
  // no alias hides one; of two that differ only in case the first keeps it.
  void Name(std::vector<DosEntry>& entries);
  // A host name that fits 8.3 in upper case takes that name, found without
  // a listing; false where another host name has it.
  bool Claim(const std::string& host_name);
  // The highest ~N that naming count more names could give one of them, the
  // names of these bases ("BASE.EXT" as an alias is made from them): how
  // many leading characters of a base their aliases keep at the least.
  unsigned HighestNumber(std::span<const std::string> bases, size_t count) const;

 private:
  std::string NewAlias(std::string_view host_name);

  // Looked up by a string_view of the name, without a copy.
  struct Hash : std::hash<std::string_view> {
    using is_transparent = void;
  };
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> by_host_;  // its DOS name
  std::unordered_set<std::string, Hash, std::equal_to<>> taken_;  // every DOS name given out
  // "BASE.EXT" of an alias: the ~N to try next, so that making aliases for
  // many names of one prefix costs no more than for as many of different ones.
  std::unordered_map<std::string, unsigned> next_number_;
};

// The entries of a host directory that DOS can see (directories and regular
// files; no FIFOs, sockets, devices or dangling links), with their DOS names
// from aliases, sorted byte-wise on the DOS name. Their kinds come from the
// directory itself; only a link (or an entry of a file system that gives no
// kinds) is described by a stat, counted in *stats. The others' sizes and
// times are not read: Listings::Find describes what a search reports, and
// a file that has grown to 4 GB by then is left out.
std::vector<DosEntry> List(const std::filesystem::path& dir, AliasTable& aliases,
                           size_t* stats = nullptr);
// The same with a table of its own, as DOS would name the directory afresh.
std::vector<DosEntry> List(const std::filesystem::path& dir);
// The DOS time and date of a time in seconds since 1970.
void SetTime(DosEntry& entry, int64_t mtime);

// What an alias is made from: up to six characters DOS can hold of a host
// name's base (before its last ".", leading dots left out; "FILE" where it
// has none) and up to three of its extension, in upper case.
struct AliasBasis {
  std::array<char, 6> base{};
  std::array<char, 3> ext{};
  uint8_t base_size = 0, ext_size = 0;
  std::string_view Base() const { return {base.data(), base_size}; }
  std::string_view Ext() const { return {ext.data(), ext_size}; }
};
AliasBasis BasisOf(std::string_view host_name);

// The names and kinds (d_type) a host directory gives, in its own order,
// each with the basis of its alias; FIFOs, sockets and devices left out.
struct HostNames {
  struct Name {
    uint32_t at, size;  // in text
    unsigned char type;
    AliasBasis basis;
  };
  std::string text;
  std::vector<Name> names;
  std::string_view operator[](size_t i) const { return {text.data() + names[i].at, names[i].size}; }
};
HostNames ReadNames(const std::filesystem::path& dir);

// Listings of directories, each kept until its directory changes (an entry
// added, removed or renamed), so that a name DOS knows by its alias costs one
// listing of its directory, not one at every open. The sizes, times and
// attributes in a kept listing are those of when it was read. The DOS names
// are each directory's AliasTable's, for the life of this object.
class Listings {
 public:
  // The kept listing of dir, read afresh when dir has changed since.
  const std::vector<DosEntry>& Of(const std::filesystem::path& dir);
  // For a search, which reports sizes and times: the entries of the listing
  // of dir that match, each described afresh (those no longer a file or
  // directory DOS can see left out, and matched again as they are now), so
  // that a search costs a stat for each entry it finds, not for the folder.
  // A pattern without wildcards names one file (by its DOS name or its host
  // name): only the names that can be it are named and matched.
  std::vector<DosEntry> Find(const std::filesystem::path& dir, std::string_view pattern,
                             const std::function<bool(const DosEntry&)>& match);
  // The entry called name in dir: the DOS name exactly, else the host name
  // exactly, else the DOS name whatever its case. Where dir is not listed
  // whole, only the names whose aliases can take part in its are named.
  std::optional<DosEntry> Entry(const std::filesystem::path& dir, std::string_view name);
  // A host file or directory whose name is its own DOS name (8.3 in upper
  // case, and given to no other host name in dir), found by one stat and
  // without a listing of dir; none otherwise, and none where dir's listing
  // is kept already.
  std::optional<DosEntry> Unlisted(const std::filesystem::path& dir, std::string_view name);
  // From now on each directory's listing, once read, is kept as it is and
  // never read again: a batch of files lists each folder once for all of
  // them, and each gets the DOS name it had when the batch began.
  void Hold() { held_ = true; }
  // How many times a directory has been read, and entries described by a
  // stat of their own, for tests and benchmarks.
  size_t reads() const { return reads_; }
  size_t stats() const { return stats_; }
  // From now on the folders are those of the archive, "/" its top, and no
  // host folder is listed.
  void Serve(std::shared_ptr<const Archive> archive);
  bool serves_archive() const { return archive_ != nullptr; }

 private:
  // What tells that a directory changed: its identity and its times.
  struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{}, ctime{};
    bool operator==(const Stamp&) const;
  };
  // What a directory gave, and what of it is named: all of it (entries),
  // or the entries of some alias bases so far (made, by_dos).
  struct Kept {
    Stamp stamp;
    AliasTable* aliases = nullptr;  // the directory's
    AliasTable own;                 // for a directory not found by a stat
    std::string folder;             // its path, ending in "/"
    HostNames names;
    bool listed = false;
    std::vector<DosEntry> entries;  // once listed: every entry, sorted on the DOS name
    // Before: entries made from names (none: DOS sees no entry there), those
    // named by their DOS names, and the bases named ("EXT", "PREFIX").
    std::unordered_map<uint32_t, std::optional<DosEntry>> made;
    std::unordered_map<std::string, uint32_t> by_dos;
    std::vector<std::pair<std::string, std::string>> bases;
  };
  Kept* Valid(const std::filesystem::path& dir);
  Kept& Current(const std::filesystem::path& dir);
  Kept& Read(const std::filesystem::path& dir);
  void ListAll(Kept& kept);
  const DosEntry* Made(Kept& kept, uint32_t index);
  void NameBasis(Kept& kept, std::string_view ext, std::string prefix);
  std::optional<DosEntry> ByDosName(Kept& kept, std::string_view dos_name);
  std::vector<DosEntry> ByHostName(Kept& kept, std::string_view name, bool any_case);
  Kept& OfArchive(const std::filesystem::path& dir);

  static constexpr size_t kMaxKept = 16;
  std::map<std::string, Kept> kept_;
  // By the directory's identity, so that every path to it gives the same names.
  std::map<std::pair<dev_t, ino_t>, AliasTable> aliases_;
  size_t reads_ = 0;
  size_t stats_ = 0;
  bool held_ = false;
  std::shared_ptr<const Archive> archive_;
};

// The entry called name in dir: the DOS name exactly, else the host name
// exactly, else the DOS name whatever its case.
std::optional<DosEntry> Lookup(Listings& listings, const std::filesystem::path& dir,
                               std::string_view name);
std::optional<DosEntry> Lookup(const std::filesystem::path& dir, std::string_view name);

// A DOS path split into the host directory it names and its last part.
struct Split {
  std::filesystem::path dir;
  std::string last;
  uint16_t error = 0;  // 3 when the directory part leads nowhere
};
// "C:..\ART\*.ANS": the drive is ignored, "\" and "/" both separate,
// absolute paths start at the host's root, others at cwd.
Split SplitPath(Listings& listings, std::string_view dos_path, const std::filesystem::path& cwd);

// The entries of a folder of an archive ("" its top, "SUB/DEEPER"), as List
// gives a host folder's, named from aliases: each host path is its path in
// the archive from "/". Files are read-only.
std::vector<DosEntry> ListArchiveFolder(const Archive& archive, std::string_view folder,
                                        AliasTable& aliases);
// The folder of an archive that a path from "/" names, "." and ".." taken
// as DOS takes them (no higher than the top).
std::string ArchiveFolderOf(const std::filesystem::path& path);

}  // namespace dos_names
}  // namespace sg
