// How DOS sees the host's directories: 8.3 names (short aliases for host
// names that do not fit), wildcard patterns with their DOS meaning, and paths
// with drive letters and either slash.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sg {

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
};

namespace dos_names {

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

// The entries of a host directory that DOS can see (directories, and files
// of less than 4 GB; no FIFOs, sockets, devices or dangling links), with
// their DOS names, sorted byte-wise on the DOS name. Where two host names
// differ only in case, the first (byte-wise) keeps the name and the other
// gets an alias.
std::vector<DosEntry> List(const std::filesystem::path& dir);

// Listings of directories, each kept until its directory changes (an entry
// added, removed or renamed), so that a name DOS knows by its alias costs one
// listing of its directory, not one at every open. The sizes, times and
// attributes in a kept listing are those of when it was read.
class Listings {
 public:
  // The kept listing of dir, read afresh when dir has changed since.
  const std::vector<DosEntry>& Of(const std::filesystem::path& dir);
  // dir read afresh (and kept): for a search, which reports sizes and times.
  const std::vector<DosEntry>& Fresh(const std::filesystem::path& dir);

 private:
  // What tells that a directory changed: its identity and its times.
  struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{}, ctime{};
    bool operator==(const Stamp&) const;
  };
  struct Kept {
    Stamp stamp;
    std::vector<DosEntry> entries;
  };
  static constexpr size_t kMaxKept = 16;
  std::map<std::string, Kept> kept_;
};

// The entry called name in dir: the host name exactly, else the DOS name
// whatever its case.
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

}  // namespace dos_names
}  // namespace sg
