#include "dos/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <set>

#include "dos/host_file.h"

namespace sg::dos_names {
namespace {

namespace fs = std::filesystem;

// Printable ASCII but the characters DOS reserves; a table, as every
// character of every name in a folder is looked up.
constexpr std::array<bool, 256> kDosNameChars = [] {
  std::array<bool, 256> table{};
  for (int c = 0x21; c < 0x7F; ++c) table[c] = true;
  for (char c : std::string_view("\"*+,./:;<=>?[\\]|"))
    table[static_cast<unsigned char>(c)] = false;
  return table;
}();

bool IsDosNameChar(unsigned char c) {
  return kDosNameChars[c];
}

char UpperChar(char c) {
  return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

uint16_t DosTime(const std::tm& t) {
  return uint16_t((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
}
uint16_t DosDate(const std::tm& t) {
  int year = std::clamp(t.tm_year + 1900, 1980, 2107);
  return uint16_t(((year - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

// Directories, and files whose size DOS can hold (32 bits), following
// symbolic links; false for anything else (FIFOs, sockets, devices, dangling
// links, files of 4 GB or more).
bool Describe(const fs::path& path, std::string_view host_name, DosEntry& entry) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  bool dir = S_ISDIR(st.st_mode);
  if (!dir && !S_ISREG(st.st_mode)) return false;
  if (!dir && st.st_size > off_t(0xFFFFFFFF)) return false;
  entry.host = path;
  entry.attributes = dir ? kAttrDirectory : kAttrArchive;
  if (!host_name.empty() && host_name.front() == '.') entry.attributes |= kAttrHidden;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) entry.attributes |= kAttrReadOnly;
  entry.size = dir ? 0 : uint32_t(st.st_size);
  std::tm t{};
  time_t mtime = st.st_mtime;
  gmtime_r(&mtime, &t);
  entry.time = DosTime(t);
  entry.date = DosDate(t);
  return true;
}

bool LessByDosName(const DosEntry& a, const DosEntry& b) {
  return a.dos_name < b.dos_name;
}

}  // namespace

void SetTime(DosEntry& entry, int64_t mtime) {
  std::tm t{};
  time_t seconds = time_t(mtime);
  gmtime_r(&seconds, &t);
  entry.time = DosTime(t);
  entry.date = DosDate(t);
}

bool Fits(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  for (std::string_view part : {base, ext})
    for (char c : part)
      if (!IsDosNameChar(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperChar(c);
  return out;
}

std::array<char, 11> FcbForm(std::string_view name) {
  std::array<char, 11> fcb;
  fcb.fill(' ');
  size_t dot = name.find('.');
  auto fill = [&](std::string_view part, size_t at, size_t width) {
    for (size_t i = 0; i < width && i < part.size(); ++i) {
      if (part[i] == '*') {
        std::fill(fcb.begin() + at + i, fcb.begin() + at + width, '?');
        return;
      }
      fcb[at + i] = UpperChar(part[i]);
    }
  };
  fill(name.substr(0, dot), 0, 8);
  if (dot != std::string_view::npos) fill(name.substr(dot + 1), 8, 3);
  return fcb;
}

bool Matches(std::string_view pattern, std::string_view dos_name) {
  std::array<char, 11> p = FcbForm(pattern), n = FcbForm(dos_name);
  for (size_t i = 0; i < p.size(); ++i)
    if (p[i] != '?' && p[i] != n[i]) return false;
  return true;
}

bool MatchesLongName(std::string_view pattern, std::string_view host_name) {
  if (pattern.find('.') == std::string_view::npos && host_name.find('.') != std::string_view::npos)
    return false;
  std::string p = Upper(pattern), n = Upper(host_name);
  size_t pi = 0, ni = 0, star = std::string::npos, resume = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      resume = ni;
    } else if (star != std::string::npos) {
      pi = star + 1;
      ni = ++resume;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

AliasBasis BasisOf(std::string_view host) {
  std::string_view name = host;
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  size_t dot = name.rfind('.');
  auto take = [](std::string_view part, char* out, size_t max) {
    uint8_t n = 0;
    for (char c : part) {
      if (n == max) break;
      if (IsDosNameChar(static_cast<unsigned char>(c))) out[n++] = UpperChar(c);
    }
    return n;
  };
  AliasBasis b;
  b.base_size = take(name.substr(0, dot), b.base.data(), b.base.size());
  if (dot != std::string_view::npos) b.ext_size = take(name.substr(dot + 1), b.ext.data(), 3);
  if (b.base_size == 0) {
    std::copy_n("FILE", 4, b.base.begin());
    b.base_size = 4;
  }
  return b;
}

namespace {

// "BASE.EXT": the key of an alias's numbers.
std::string NumberKey(const AliasBasis& b) {
  std::string key(b.Base());
  key += '.';
  key += b.Ext();
  return key;
}

}  // namespace

std::string AliasTable::NewAlias(std::string_view host) {
  const AliasBasis basis = BasisOf(host);
  const std::string base(basis.Base()), ext(basis.Ext());
  unsigned& next = next_number_[NumberKey(basis)];
  for (unsigned n = std::max(next, 1u);; ++n) {
    // A named number: g++ 12 at -O3 warns falsely on "~" + a temporary string.
    const std::string number = std::to_string(n);
    std::string tail = "~" + number;
    std::string alias = base.substr(0, 8 - std::min<size_t>(8, tail.size())) + tail;
    if (!ext.empty()) alias += "." + ext;
    if (!taken_.count(alias)) {
      next = n + 1;
      return alias;
    }
  }
}

void AliasTable::Name(std::vector<DosEntry>& entries) {
  std::vector<DosEntry*> unnamed;
  for (DosEntry& e : entries) {
    auto known = by_host_.find(HostName(e));
    if (known != by_host_.end())
      e.dos_name = known->second;
    else
      unnamed.push_back(&e);
  }
  for (DosEntry* e : unnamed) {
    std::string_view n = HostName(*e);
    if (Fits(n) && taken_.insert(Upper(n)).second) by_host_.emplace(n, e->dos_name = Upper(n));
  }
  for (DosEntry* e : unnamed) {
    if (!e->dos_name.empty()) continue;
    std::string_view n = HostName(*e);
    e->dos_name = NewAlias(n);
    taken_.insert(e->dos_name);
    by_host_.emplace(n, e->dos_name);
  }
}

bool AliasTable::Claim(const std::string& host_name) {
  auto known = by_host_.find(host_name);
  if (known != by_host_.end()) return known->second == host_name;
  if (!taken_.insert(host_name).second) return false;
  by_host_[host_name] = host_name;
  return true;
}

unsigned AliasTable::HighestNumber(std::span<const std::string> bases, size_t count) const {
  // A base's numbers go up from where they stand, past each name taken
  // before or given among these: never beyond so many of them.
  unsigned from = 1;
  for (const std::string& base : bases)
    if (auto next = next_number_.find(base); next != next_number_.end())
      from = std::max(from, next->second);
  return from + unsigned(std::min<size_t>(count + taken_.size(), 0xFFFFFFF));
}

HostNames ReadNames(const fs::path& dir) {
  // Names and types as the directory gives them: a stat only where it
  // cannot tell (a link, a file system without types), so that a folder of
  // thousands costs one read of it and not a stat of every file.
  HostNames out;
  if (DIR* d = ::opendir(dir.c_str())) {
    // Room for what the directory holds (its size: its entries and their
    // names, and more), so that a large one is not copied as it grows.
    struct stat st;
    if (::fstat(::dirfd(d), &st) == 0 && st.st_size > 0) {
      const size_t bytes = size_t(std::min<off_t>(st.st_size, 64 << 20));
      out.text.reserve(bytes);
      out.names.reserve(bytes / 16);
    }
    while (const dirent* e = ::readdir(d)) {
      std::string_view n = e->d_name;
      if (n == "." || n == "..") continue;
      unsigned char type = e->d_type;
      if (type != DT_DIR && type != DT_REG && type != DT_LNK && type != DT_UNKNOWN)
        continue;  // FIFOs, sockets, devices
      out.names.push_back({uint32_t(out.text.size()), uint32_t(n.size()), type, BasisOf(n)});
      out.text += n;
    }
    ::closedir(d);
  }
  return out;
}

namespace {

// The entry DOS sees for a name of the folder (its path ending in "/"), or
// false where it sees none: a link, or a name of no kind, is described by a
// stat, counted in *stats.
bool MakeEntry(const std::string& folder, std::string_view name, unsigned char type, DosEntry& e,
               size_t* stats) {
  if (type == DT_DIR || type == DT_REG) {
    e.host = folder + std::string(name);
    e.attributes = type == DT_DIR ? kAttrDirectory : kAttrArchive;
    if (name.front() == '.') e.attributes |= kAttrHidden;
    return true;
  }
  if (stats) ++*stats;
  return Describe(folder + std::string(name), name, e);
}

std::string FolderOf(const fs::path& dir) {
  const std::string& d = dir.native();
  return d.empty() || d.ends_with('/') ? d : d + "/";
}

// The names' places, in byte-wise order of the names.
std::vector<uint32_t> InNameOrder(const HostNames& names, std::vector<uint32_t> places) {
  std::sort(places.begin(), places.end(),
            [&](uint32_t a, uint32_t b) { return names[a] < names[b]; });
  return places;
}

bool HasWildcard(std::string_view s) {
  return s.find_first_of("*?") != std::string_view::npos;
}

// The DOS name a pattern without wildcards stands for, as DOS compares them
// (its parts cut to 8 and 3 characters, in upper case).
std::string FcbName(std::string_view pattern) {
  const std::array<char, 11> fcb = FcbForm(pattern);
  std::string_view base(fcb.data(), 8), ext(fcb.data() + 8, 3);
  base = base.substr(0, base.find_last_not_of(' ') + 1);
  ext = ext.substr(0, ext.find_last_not_of(' ') + 1);
  std::string name(base);
  if (!ext.empty()) name += "." + std::string(ext);
  return name;
}

bool SameWhateverTheCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return UpperChar(x) == UpperChar(y);
         });
}

}  // namespace

std::vector<DosEntry> List(const fs::path& dir, AliasTable& aliases, size_t* stats) {
  const HostNames names = ReadNames(dir);
  std::vector<uint32_t> places(names.names.size());
  for (uint32_t i = 0; i < places.size(); ++i) places[i] = i;
  const std::string folder = FolderOf(dir);
  std::vector<DosEntry> entries;
  entries.reserve(places.size());
  for (uint32_t i : InNameOrder(names, std::move(places))) {
    DosEntry e;
    if (MakeEntry(folder, names[i], names.names[i].type, e, stats)) entries.push_back(std::move(e));
  }
  aliases.Name(entries);
  std::sort(entries.begin(), entries.end(), LessByDosName);
  return entries;
}

std::vector<DosEntry> List(const fs::path& dir) {
  AliasTable aliases;
  return List(dir, aliases);
}

bool Listings::Stamp::operator==(const Stamp& o) const {
  return dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec &&
         mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
         ctime.tv_nsec == o.ctime.tv_nsec;
}

Listings::Kept* Listings::Valid(const fs::path& dir) {
  if (held_) {
    auto held = kept_.find(dir.native());
    if (held != kept_.end()) return &held->second;
  }
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return nullptr;
  auto it = kept_.find(dir.native());
  if (it == kept_.end() ||
      !(it->second.stamp == Stamp{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim}))
    return nullptr;
  return &it->second;
}

Listings::Kept& Listings::Current(const fs::path& dir) {
  if (Kept* kept = Valid(dir)) return *kept;
  return Read(dir);
}

const std::vector<DosEntry>& Listings::Of(const fs::path& dir) {
  if (archive_) return OfArchive(dir).entries;
  Kept& kept = Current(dir);
  if (!kept.listed) ListAll(kept);
  return kept.entries;
}

std::vector<DosEntry> Listings::Find(const fs::path& dir, std::string_view pattern,
                                     const std::function<bool(const DosEntry&)>& match) {
  std::vector<DosEntry> named;
  const std::vector<DosEntry>* entries = &named;
  if (HasWildcard(pattern)) {
    entries = &Of(dir);
  } else {
    // Only the entry of that DOS name, and those of that host name known
    // by an alias, can match.
    Kept& kept = archive_ ? OfArchive(dir) : Current(dir);
    if (std::optional<DosEntry> e = ByDosName(kept, FcbName(pattern))) named.push_back(*e);
    for (DosEntry& e : ByHostName(kept, pattern, true))
      if (named.empty() || e.dos_name != named.front().dos_name) named.push_back(std::move(e));
    std::sort(named.begin(), named.end(), LessByDosName);
  }
  std::vector<DosEntry> out;
  for (const DosEntry& e : *entries) {
    if (!match(e)) continue;
    if (archive_) {
      out.push_back(e);
      continue;
    }
    DosEntry now;
    ++stats_;
    if (!Describe(e.host, HostName(e), now)) continue;
    now.dos_name = e.dos_name;
    if (match(now)) out.push_back(std::move(now));
  }
  return out;
}

std::optional<DosEntry> Listings::Unlisted(const fs::path& dir, std::string_view name) {
  if (archive_ || !Fits(name) || Upper(name) != name) return std::nullopt;
  // A listing already read answers as it did for the search before.
  if (kept_.count(dir.native())) return std::nullopt;
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return std::nullopt;
  DosEntry e;
  ++stats_;
  if (!Describe(dir / name, name, e)) return std::nullopt;
  // Of the host names that differ from it only in case it sorts first, so
  // that a listing would give it its own name too, unless the directory's
  // table gave that name to another one before.
  if (!aliases_[{st.st_dev, st.st_ino}].Claim(std::string(name))) return std::nullopt;
  e.dos_name = std::string(name);
  return e;
}

Listings::Kept& Listings::Read(const fs::path& dir) {
  // A listing of a directory changed just before it is read is not trusted
  // beyond this call.
  struct stat st;
  bool found = ::stat(dir.c_str(), &st) == 0;
  bool stamped = found && st.st_mtim.tv_sec + kSettledSeconds < std::time(nullptr);
  if (kept_.size() >= kMaxKept && !held_) kept_.clear();
  Kept& kept = kept_[dir.native()];
  kept = Kept{};
  kept.aliases = found ? &aliases_[{st.st_dev, st.st_ino}] : &kept.own;
  kept.folder = FolderOf(dir);
  kept.names = ReadNames(dir);
  kept.stamp = stamped ? Stamp{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim} : Stamp{};
  ++reads_;
  return kept;
}

void Listings::ListAll(Kept& kept) {
  std::vector<uint32_t> places(kept.names.names.size());
  for (uint32_t i = 0; i < places.size(); ++i) places[i] = i;
  kept.entries.reserve(places.size());
  for (uint32_t i : InNameOrder(kept.names, std::move(places))) {
    if (auto made = kept.made.find(i); made != kept.made.end()) {
      if (made->second) kept.entries.push_back(std::move(*made->second));
      continue;
    }
    DosEntry e;
    if (MakeEntry(kept.folder, kept.names[i], kept.names.names[i].type, e, &stats_))
      kept.entries.push_back(std::move(e));
  }
  kept.made.clear();
  kept.by_dos.clear();
  kept.bases.clear();
  kept.aliases->Name(kept.entries);
  std::sort(kept.entries.begin(), kept.entries.end(), LessByDosName);
  kept.listed = true;
}

const DosEntry* Listings::Made(Kept& kept, uint32_t index) {
  auto [made, fresh] = kept.made.try_emplace(index);
  if (fresh) {
    DosEntry e;
    if (MakeEntry(kept.folder, kept.names[index], kept.names.names[index].type, e, &stats_))
      made->second = std::move(e);
  }
  return made->second ? &*made->second : nullptr;
}

// An alias is the first ~N of its basis that no name has taken, its base cut
// to make room for N: so the names whose aliases can take part in one
// another's are those of one extension whose bases agree in the characters
// that their aliases keep. Those of bases beginning with prefix are named
// together, and the prefix shortened as far as their aliases' numbers could
// cut into it, so that each gets the name a listing of the whole directory
// gives it (and the one it keeps, whatever is named after it).
void Listings::NameBasis(Kept& kept, std::string_view ext, std::string prefix) {
  if (kept.listed) return;
  for (const auto& [e, p] : kept.bases)
    if (e == ext && prefix.starts_with(p)) return;
  std::vector<uint32_t> members;
  for (;;) {
    members.clear();
    std::vector<std::string> keys;
    for (uint32_t i = 0; i < kept.names.names.size(); ++i) {
      const AliasBasis& b = kept.names.names[i].basis;
      if (b.Ext() != ext || !b.Base().starts_with(prefix)) continue;
      members.push_back(i);
      if (std::string key = NumberKey(b); std::find(keys.begin(), keys.end(), key) == keys.end())
        keys.push_back(std::move(key));
    }
    const size_t tail =
        1 + std::to_string(kept.aliases->HighestNumber(keys, members.size())).size();
    const size_t kept_chars = tail >= 8 ? 0 : 8 - tail;
    if (kept_chars >= prefix.size()) break;
    prefix.resize(kept_chars);
  }
  // Most of the folder: named whole, which costs less.
  if (members.size() > kept.names.names.size() / 2) return ListAll(kept);
  std::vector<DosEntry> entries;
  std::vector<uint32_t> places;
  for (uint32_t i : InNameOrder(kept.names, std::move(members))) {
    if (const DosEntry* e = Made(kept, i)) {
      entries.push_back(*e);
      places.push_back(i);
    }
  }
  kept.aliases->Name(entries);
  for (size_t k = 0; k < entries.size(); ++k) {
    kept.made[places[k]]->dos_name = entries[k].dos_name;
    kept.by_dos.emplace(entries[k].dos_name, places[k]);
  }
  kept.bases.emplace_back(ext, std::move(prefix));
}

std::optional<DosEntry> Listings::ByDosName(Kept& kept, std::string_view name) {
  if (!kept.listed) {
    if (!Fits(name) || Upper(name) != name) return std::nullopt;
    // The name of a file that fits, or an alias: BASE~N, of a basis that
    // begins with BASE.
    const size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
    const size_t tilde = base.rfind('~');
    if (tilde != std::string_view::npos && tilde + 1 < base.size() &&
        base.find_first_not_of("0123456789", tilde + 1) == std::string_view::npos)
      base = base.substr(0, tilde);
    NameBasis(kept, ext, std::string(base.substr(0, 6)));
  }
  if (kept.listed) {
    auto e = std::lower_bound(kept.entries.begin(), kept.entries.end(), name,
                              [](const DosEntry& e, std::string_view n) { return e.dos_name < n; });
    if (e != kept.entries.end() && e->dos_name == name) return *e;
    return std::nullopt;
  }
  auto named = kept.by_dos.find(std::string(name));
  if (named == kept.by_dos.end()) return std::nullopt;
  return *kept.made[named->second];
}

std::vector<DosEntry> Listings::ByHostName(Kept& kept, std::string_view name, bool any_case) {
  std::vector<DosEntry> out;
  auto same = [&](std::string_view host) {
    return any_case ? SameWhateverTheCase(host, name) : host == name;
  };
  if (kept.listed) {
    for (const DosEntry& e : kept.entries)
      if (same(HostName(e))) out.push_back(e);
    return out;
  }
  for (uint32_t i = 0; i < kept.names.names.size(); ++i) {
    if (!same(kept.names[i])) continue;
    const AliasBasis& b = kept.names.names[i].basis;
    NameBasis(kept, b.Ext(), std::string(b.Base()));
    if (kept.listed) return ByHostName(kept, name, any_case);
    if (const DosEntry* e = Made(kept, i)) out.push_back(*e);
  }
  return out;
}

std::optional<DosEntry> Listings::Entry(const fs::path& dir, std::string_view name) {
  if (name.empty()) return std::nullopt;
  Kept& kept = archive_ ? OfArchive(dir) : Current(dir);
  if (std::optional<DosEntry> e = ByDosName(kept, name)) return e;
  if (std::vector<DosEntry> e = ByHostName(kept, name, false); !e.empty()) return e.front();
  return ByDosName(kept, Upper(name));
}

void Listings::Serve(std::shared_ptr<const Archive> archive) {
  if (archive == archive_) return;
  archive_ = std::move(archive);
  kept_.clear();
}

// An archive does not change: each folder is listed and named once, and
// kept for the life of the listings.
Listings::Kept& Listings::OfArchive(const fs::path& dir) {
  std::string folder = ArchiveFolderOf(dir);
  auto it = kept_.find(folder);
  if (it == kept_.end()) {
    AliasTable aliases;
    it = kept_.try_emplace(folder).first;
    it->second.entries = ListArchiveFolder(*archive_, folder, aliases);
    it->second.listed = true;
  }
  return it->second;
}

std::optional<DosEntry> Lookup(Listings& listings, const fs::path& dir, std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (std::optional<DosEntry> unlisted = listings.Unlisted(dir, name)) return unlisted;
  return listings.Entry(dir, name);
}

std::optional<DosEntry> Lookup(const fs::path& dir, std::string_view name) {
  Listings once;
  return Lookup(once, dir, name);
}

Split SplitPath(Listings& listings, std::string_view path, const fs::path& cwd) {
  Split out;
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  fs::path dir = cwd;
  if (!path.empty() && (path.front() == '\\' || path.front() == '/')) dir = "/";
  size_t start = 0;
  for (;;) {
    size_t sep = path.find_first_of("\\/", start);
    std::string_view part = path.substr(start, sep == std::string_view::npos ? sep : sep - start);
    if (sep == std::string_view::npos) {
      out.dir = dir;
      out.last = std::string(part);
      return out;
    }
    start = sep + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      dir /= "..";
      continue;
    }
    std::optional<DosEntry> e = Lookup(listings, dir, part);
    if (!e || !(e->attributes & kAttrDirectory) ||
        part.find_first_of("*?") != std::string_view::npos) {
      out.error = 3;
      return out;
    }
    dir = e->host;
  }
}

}  // namespace sg::dos_names
