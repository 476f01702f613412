#include "dos_names.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <set>

namespace sg::dos_names {
namespace {

namespace fs = std::filesystem;

bool IsDosNameChar(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return false;
  return std::string_view("\"*+,./:;<=>?[\\]|").find(char(c)) == std::string_view::npos;
}

bool IsAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char UpperChar(char c) {
  return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

std::string Alnums(std::string_view s, size_t max) {
  std::string out;
  for (char c : s) {
    if (out.size() == max) break;
    if (IsAlnum(static_cast<unsigned char>(c))) out.push_back(UpperChar(c));
  }
  return out;
}

// "BASE~N.EXT" for a host name that does not fit, unique among taken names
// (upper-cased).
std::string Alias(std::string_view host, const std::set<std::string>& taken) {
  std::string_view name = host;
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  size_t dot = name.rfind('.');
  std::string base = Alnums(name.substr(0, dot), 6);
  std::string ext = dot == std::string_view::npos ? "" : Alnums(name.substr(dot + 1), 3);
  if (base.empty()) base = "FILE";
  for (unsigned n = 1;; ++n) {
    // A named number: g++ 12 at -O3 warns falsely on "~" + a temporary string.
    const std::string number = std::to_string(n);
    std::string tail = "~" + number;
    std::string alias = base.substr(0, 8 - tail.size()) + tail;
    if (!ext.empty()) alias += "." + ext;
    if (!taken.count(alias)) return alias;
  }
}

uint16_t DosTime(const std::tm& t) {
  return uint16_t((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
}
uint16_t DosDate(const std::tm& t) {
  int year = std::clamp(t.tm_year + 1900, 1980, 2107);
  return uint16_t(((year - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

// Files and directories only, following symbolic links; false for anything
// else (FIFOs, sockets, devices, dangling links).
bool Describe(const fs::path& path, std::string_view host_name, DosEntry& entry) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  bool dir = S_ISDIR(st.st_mode);
  if (!dir && !S_ISREG(st.st_mode)) return false;
  entry.host = path;
  entry.attributes = dir ? kAttrDirectory : kAttrArchive;
  if (!host_name.empty() && host_name.front() == '.') entry.attributes |= kAttrHidden;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) entry.attributes |= kAttrReadOnly;
  entry.size = dir ? 0 : uint32_t(std::min<off_t>(st.st_size, 0xFFFFFFFF));
  std::tm t{};
  time_t mtime = st.st_mtime;
  gmtime_r(&mtime, &t);
  entry.time = DosTime(t);
  entry.date = DosDate(t);
  return true;
}

bool LessByDosName(const DosEntry& a, const DosEntry& b) {
  std::string ua = Upper(a.dos_name), ub = Upper(b.dos_name);
  if (ua != ub) return ua < ub;
  return a.host.filename().native() < b.host.filename().native();
}

}  // namespace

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

std::vector<DosEntry> List(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().native());
  std::sort(names.begin(), names.end());

  std::set<std::string> taken;
  for (const auto& n : names)
    if (Fits(n)) taken.insert(Upper(n));
  std::vector<DosEntry> entries;
  for (const auto& n : names) {
    DosEntry e;
    if (!Describe(dir / n, n, e)) continue;
    if (Fits(n)) {
      e.dos_name = n;
    } else {
      e.dos_name = Alias(n, taken);
      taken.insert(e.dos_name);
    }
    entries.push_back(std::move(e));
  }
  std::sort(entries.begin(), entries.end(), LessByDosName);
  return entries;
}

std::optional<DosEntry> Lookup(const fs::path& dir, std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name != "." && name != ".." && name.find_first_of("*?") == std::string_view::npos) {
    DosEntry e;
    if (Describe(dir / name, name, e)) {
      e.dos_name = Fits(name) ? name : std::string_view();
      if (!e.dos_name.empty()) return e;
      for (auto& listed : List(dir))  // the alias it is known by
        if (listed.host == e.host) return listed;
    }
  }
  std::string want = Upper(name);
  for (auto& e : List(dir))
    if (Upper(e.dos_name) == want) return e;
  return std::nullopt;
}

Split SplitPath(std::string_view path, const fs::path& cwd) {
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
    std::optional<DosEntry> e = Lookup(dir, part);
    if (!e || !(e->attributes & kAttrDirectory) ||
        part.find_first_of("*?") != std::string_view::npos) {
      out.error = 3;
      return out;
    }
    dir = e->host;
  }
}

}  // namespace sg::dos_names
