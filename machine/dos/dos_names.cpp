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

bool IsDosNameChar(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return false;
  return std::string_view("\"*+,./:;<=>?[\\]|").find(char(c)) == std::string_view::npos;
}

char UpperChar(char c) {
  return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// The characters of s that a DOS name can hold, in upper case, at most max.
std::string DosChars(std::string_view s, size_t max) {
  std::string out;
  for (char c : s) {
    if (out.size() == max) break;
    if (IsDosNameChar(static_cast<unsigned char>(c))) out.push_back(UpperChar(c));
  }
  return out;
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

std::string AliasTable::NewAlias(std::string_view host) {
  std::string_view name = host;
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  size_t dot = name.rfind('.');
  std::string base = DosChars(name.substr(0, dot), 6);
  std::string ext = dot == std::string_view::npos ? "" : DosChars(name.substr(dot + 1), 3);
  if (base.empty()) base = "FILE";
  unsigned& next = next_number_[base + "." + ext];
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

std::vector<DosEntry> List(const fs::path& dir, AliasTable& aliases, size_t* stats) {
  // Names and types as the directory gives them: a stat only where it
  // cannot tell (a link, a file system without types), so that a folder of
  // thousands costs one read of it and not a stat of every file.
  std::vector<std::pair<std::string, unsigned char>> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      std::string_view n = e->d_name;
      if (n != "." && n != "..") names.emplace_back(n, e->d_type);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());

  std::vector<DosEntry> entries;
  entries.reserve(names.size());
  const std::string& d = dir.native();
  const std::string folder = d.empty() || d.ends_with('/') ? d : d + "/";
  for (const auto& [n, type] : names) {
    DosEntry e;
    if (type == DT_DIR || type == DT_REG) {
      e.host = folder + n;
      e.attributes = type == DT_DIR ? kAttrDirectory : kAttrArchive;
      if (n.front() == '.') e.attributes |= kAttrHidden;
    } else if (type == DT_LNK || type == DT_UNKNOWN) {
      if (stats) ++*stats;
      if (!Describe(dir / n, n, e)) continue;
    } else {
      continue;  // FIFOs, sockets, devices
    }
    entries.push_back(std::move(e));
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

const Listings::Kept* Listings::Valid(const fs::path& dir) {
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

const std::vector<DosEntry>& Listings::Of(const fs::path& dir) {
  if (archive_) return OfArchive(dir);
  if (const Kept* kept = Valid(dir)) return kept->entries;
  return Read(dir);
}

std::vector<DosEntry> Listings::Find(const fs::path& dir,
                                     const std::function<bool(const DosEntry&)>& match) {
  const std::vector<DosEntry>& entries = Of(dir);
  std::vector<DosEntry> out;
  for (const DosEntry& e : entries) {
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

const std::vector<DosEntry>& Listings::Read(const fs::path& dir) {
  // A listing of a directory changed just before it is read is not trusted
  // beyond this call.
  struct stat st;
  bool found = ::stat(dir.c_str(), &st) == 0;
  bool stamped = found && st.st_mtim.tv_sec + kSettledSeconds < std::time(nullptr);
  if (kept_.size() >= kMaxKept && !held_) kept_.clear();
  Kept& kept = kept_[dir.native()];
  AliasTable scratch;
  kept.entries = List(dir, found ? aliases_[{st.st_dev, st.st_ino}] : scratch, &stats_);
  kept.stamp = stamped ? Stamp{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim} : Stamp{};
  ++reads_;
  return kept.entries;
}

void Listings::Serve(std::shared_ptr<const Archive> archive) {
  if (archive == archive_) return;
  archive_ = std::move(archive);
  kept_.clear();
}

// An archive does not change: each folder is listed and named once, and
// kept for the life of the listings.
const std::vector<DosEntry>& Listings::OfArchive(const fs::path& dir) {
  std::string folder = ArchiveFolderOf(dir);
  auto it = kept_.find(folder);
  if (it == kept_.end()) {
    AliasTable aliases;
    it = kept_.emplace(folder, Kept{{}, ListArchiveFolder(*archive_, folder, aliases)}).first;
  }
  return it->second.entries;
}

std::optional<DosEntry> Lookup(Listings& listings, const fs::path& dir, std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (std::optional<DosEntry> unlisted = listings.Unlisted(dir, name)) return unlisted;
  const std::vector<DosEntry>& entries = listings.Of(dir);
  // Sorted on the DOS name.
  auto exact =
      std::lower_bound(entries.begin(), entries.end(), name,
                       [](const DosEntry& e, std::string_view n) { return e.dos_name < n; });
  if (exact != entries.end() && exact->dos_name == name) return *exact;
  for (const DosEntry& e : entries) {
    std::string_view host = e.host.native();  // dir/name
    if (host.size() > name.size() && host.ends_with(name) &&
        host[host.size() - name.size() - 1] == '/')
      return e;
  }
  std::string want = Upper(name);
  exact = std::lower_bound(entries.begin(), entries.end(), want,
                           [](const DosEntry& e, const std::string& n) { return e.dos_name < n; });
  if (exact != entries.end() && exact->dos_name == want) return *exact;
  return std::nullopt;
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
