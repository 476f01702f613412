#include "dos/archive_rules.h"

#include <algorithm>
#include <array>
#include <utility>

#include "pc/cp437.h"

namespace sg {
namespace {

std::string Megabytes(uint64_t bytes) {
  return std::to_string(bytes >> 20) + " MB";
}

// The lead byte of a C1 control in UTF-8 (U+0080-U+009F: C2h 80h-9Fh).
bool IsC1(std::string_view s, size_t at) {
  return static_cast<unsigned char>(s[at]) == 0xC2 && at + 1 < s.size() &&
         (static_cast<unsigned char>(s[at + 1]) & 0xE0) == 0x80;
}
bool IsC0OrDel(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}
bool HasControl(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (IsC0OrDel(s[i]) || IsC1(s, i)) return true;
  return false;
}

// Well-formed UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool IsUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char lead = b(0);
    size_t length = lead < 0x80                    ? 1
                    : lead >= 0xC2 && lead <= 0xDF ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || i + length > s.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((b(k) & 0xC0) != 0x80) return false;
    if ((lead == 0xE0 && b(1) < 0xA0) || (lead == 0xED && b(1) >= 0xA0) ||
        (lead == 0xF0 && b(1) < 0x90) || (lead == 0xF4 && b(1) >= 0x90))
      return false;
    i += length;
  }
  return true;
}

uint32_t Crc32(std::string_view bytes) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (char b : bytes) c = table[(c ^ static_cast<unsigned char>(b)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

uint32_t Le32(std::string_view s, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= uint32_t(static_cast<unsigned char>(s[at + i])) << (8 * i);
  return v;
}

// A zip made on DOS may part its names with "\\": read as "/", as
// libarchive reads them.
std::optional<std::string> Slashed(std::optional<std::string> name) {
  if (name) std::replace(name->begin(), name->end(), '\\', '/');
  return name;
}

std::string Joined(const std::vector<std::string>& parts, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out;
}

}  // namespace

std::string MoreProblems(size_t count) {
  return "and " + std::to_string(count) + " more entries left out";
}

std::string UnpacksPast(uint64_t bound) {
  return "the archive unpacks to more than " + Megabytes(bound);
}

std::string Damaged(std::string_view detail) {
  return "damaged (" + std::string(detail) + ")";
}

std::string ShownName(std::string_view name) {
  // A long name is cut on a character's first byte, and says so.
  constexpr size_t kShownBytes = 100;
  bool cut = false;
  if (name.size() > kShownBytes + 20) {
    size_t end = kShownBytes;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    name = name.substr(0, end);
    cut = true;
  }
  std::string out = ShownText(name);
  if (cut) out += "\u2026";
  return out.empty() ? "(no name)" : out;
}

std::optional<std::string> EntryName(std::string_view bytes, bool utf8) {
  if (utf8) return IsUtf8(bytes) ? std::optional<std::string>(bytes) : std::nullopt;
  std::string out;
  out.reserve(bytes.size());
  // The first half is ASCII in a name, its controls included, as every
  // converter of the code page has it (the screen's glyphs are for text).
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    AppendUtf8(out, byte < 0x80 ? char32_t(byte) : Cp437ToUnicode(byte));
  }
  return out;
}

std::optional<std::string> ZipEntryName(std::string_view name, bool utf8_flag,
                                        std::string_view extra) {
  // Fields of a 2-byte id and a 2-byte size; the Unicode path field holds
  // a version (1), the CRC-32 of the name it stands for, and the name.
  for (size_t at = 0; at + 4 <= extra.size();) {
    const auto id = uint16_t(uint8_t(extra[at]) | uint8_t(extra[at + 1]) << 8);
    const auto size = size_t(uint8_t(extra[at + 2]) | uint8_t(extra[at + 3]) << 8);
    const std::string_view field = extra.substr(at + 4, size);
    if (field.size() < size) break;
    if (id == 0x7075 && size >= 5 && field[0] == 1 && Le32(field, 1) == Crc32(name))
      return Slashed(EntryName(field.substr(5), true));
    at += 4 + size;
  }
  return Slashed(EntryName(name, utf8_flag));
}

const std::vector<ArchiveItem>* ArchiveFolders::Folder(std::string_view path) const {
  uint32_t at = 0;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    const std::vector<ArchiveItem>& items = folders_[at];
    auto it = std::lower_bound(items.begin(), items.end(), part,
                               [](const ArchiveItem& i, std::string_view n) { return i.name < n; });
    if (it == items.end() || it->name != part || !it->folder) return nullptr;
    at = it->items;
  }
  return &folders_[at];
}

std::string ArchiveRules::Refused(uint64_t archive_bytes) const {
  if (archive_bytes > limits_.archive_bytes)
    return "larger than " + Megabytes(limits_.archive_bytes) + ", more than an archive may be";
  return "";
}

std::string ArchiveRules::DecoderRefused(uint64_t bytes, std::string_view what) const {
  if (bytes <= limits_.decoder_bytes) return "";
  return std::string(what) + " of " + Megabytes(bytes) + ", more than the " +
         Megabytes(limits_.decoder_bytes) + " an archive may ask to set aside";
}

// The parts of an entry's path, or why it cannot be one inside the archive;
// no parts for the archive's top ("." or "./").
std::optional<std::vector<std::string>> ArchiveRules::Parts(const std::string& raw,
                                                            std::string& why) const {
  if (raw.size() > limits_.name_bytes) {
    why = "a name longer than " + std::to_string(limits_.name_bytes) + " bytes";
    return std::nullopt;
  }
  if (!raw.empty() && (raw.front() == '/' || raw.front() == '\\')) {
    why = "an absolute name";
    return std::nullopt;
  }
  if (raw.find(':') != std::string::npos) {
    why = "a name with a drive letter or a colon";
    return std::nullopt;
  }
  if (HasControl(raw)) {
    why = "control characters in its name";
    return std::nullopt;
  }
  std::vector<std::string> parts;
  for (size_t start = 0; start <= raw.size();) {
    size_t sep = raw.find_first_of("/\\", start);
    if (sep == std::string::npos) sep = raw.size();
    std::string_view part = std::string_view(raw).substr(start, sep - start);
    start = sep + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      why = "a name that leads out of the archive (\"..\")";
      return std::nullopt;
    }
    if (part.size() > limits_.part_bytes) {
      why = "a part of its name longer than " + std::to_string(limits_.part_bytes) + " bytes";
      return std::nullopt;
    }
    parts.emplace_back(part);
  }
  return parts;
}

std::optional<uint32_t> ArchiveRules::Find(const std::vector<std::string>& parts, size_t count,
                                           size_t* file_at) const {
  uint32_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    if (!nodes_[at].folder) {
      if (file_at) *file_at = i;
      return std::nullopt;
    }
    auto it = nodes_[at].children.find(parts[i]);
    if (it == nodes_[at].children.end()) return std::nullopt;
    at = it->second;
  }
  return at;
}

std::string ArchiveRules::MakeFolders(const std::vector<std::string>& parts, size_t count) {
  uint32_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    auto it = nodes_[at].children.find(parts[i]);
    if (it == nodes_[at].children.end()) {
      const auto made = uint32_t(nodes_.size());
      nodes_.emplace_back();
      nodes_[at].children.emplace(parts[i], made);
      at = made;
      continue;
    }
    at = it->second;
    if (!nodes_[at].folder)
      return "its folder " + Joined(parts, i + 1) + " is a file of the archive";
  }
  return "";
}

ArchiveProblem ArchiveRules::Problem(std::string_view why) const {
  return {shown_, std::string(why), Joined(parts_, parts_.size())};
}

ArchiveProblem ArchiveRules::PackProblem(std::string_view why) const {
  ArchiveProblem p = Problem(why);
  p.whole_pack = true;
  return p;
}

ArchiveProblem ArchiveRules::LeftOut(std::string_view why) const {
  return Problem(std::string(why) + "; left out");
}

ArchiveProblem ArchiveRules::DamagedAfter(std::string_view detail) const {
  return PackProblem("the archive is damaged after it (" + std::string(detail) +
                     "); the rest is left out");
}

ArchiveRules::Verdict ArchiveRules::Admit(const ArchiveEntry& entry) {
  shown_ = ShownName(entry.name.value_or(""));
  parts_.clear();
  mtime_ = entry.mtime;
  linked_slot_.reset();
  const auto out = [&](std::string_view why) { return Verdict{Take::kLeftOut, LeftOut(why)}; };
  if (stopped_) return {Take::kStop, {}};
  if (++entries_ > limits_.entries) {
    stopped_ = true;
    return {Take::kStop, PackProblem("more than " + std::to_string(limits_.entries) +
                                     " entries; it and those after it are left out")};
  }
  if (!entry.name) return out("a name that cannot be read in the character set its archive gives");
  std::string why;
  std::optional<std::vector<std::string>> parts = Parts(*entry.name, why);
  if (!parts) return out(why);
  const bool folder = entry.kind == ArchiveEntry::kFolder && !entry.hard_link;
  if (parts->empty()) return folder ? Verdict{Take::kDone, {}} : out("no name");
  if (parts->size() - (folder ? 0 : 1) > limits_.depth)
    return out("more than " + std::to_string(limits_.depth) + " folders deep");
  parts_ = std::move(*parts);
  if (folder) {
    why = MakeFolders(parts_, parts_.size());
    return why.empty() ? Verdict{Take::kDone, {}} : out(why);
  }
  if (entry.kind == ArchiveEntry::kOther && !entry.hard_link)
    return out("not a regular file (a link, a device or the like)");
  if (entry.shares_data_with)
    return out("shares its data with " + ShownName(*entry.shares_data_with));
  if (entry.encrypted) return out("encrypted");
  if (entry.size && *entry.size > limits_.file_bytes)
    return out("larger than " + Megabytes(limits_.file_bytes) + " unpacked");
  size_t file_at = 0;
  if (Find(parts_, parts_.size(), &file_at))
    return {Take::kLeftOut, Problem("given twice; the first one is kept")};
  if (file_at > 0)
    return out("its folder " + Joined(parts_, file_at) + " is a file of the archive");
  if (entry.hard_link) return Link(entry);
  if (entry.size && *entry.size > limits_.total_bytes - bytes_kept_)
    return {Take::kLeftOut, Outgrown(0)};
  return {Take::kData, {}};
}

// A hard link names an entry before it: it is that entry's file too, and
// where the link brings the data (as cpio's last link does), the data is the
// file of both.
ArchiveRules::Verdict ArchiveRules::Link(const ArchiveEntry& entry) {
  std::string why;
  std::optional<std::vector<std::string>> target = Parts(*entry.hard_link, why);
  std::optional<uint32_t> node = target ? Find(*target, target->size()) : std::nullopt;
  if (!node || nodes_[*node].folder)
    return {Take::kLeftOut,
            LeftOut("a hard link to " + ShownName(*entry.hard_link) + ", which is not kept")};
  const uint32_t slot = nodes_[*node].slot;
  if (entry.size.value_or(0) > 0 && files_[slot] && files_[slot]->size() == 0) {
    linked_slot_ = slot;
    return {Take::kData, {}};
  }
  MakeFolders(parts_, parts_.size() - 1);
  Put(slot, mtime_);
  return {Take::kDone, {}};
}

std::string ArchiveRules::Path() const {
  return Joined(parts_, parts_.size());
}

uint64_t ArchiveRules::Room() const {
  return std::min(limits_.file_bytes, limits_.total_bytes - bytes_kept_);
}

ArchiveProblem ArchiveRules::Outgrown(uint64_t bytes) const {
  if (bytes > limits_.file_bytes)
    return LeftOut("larger than " + Megabytes(limits_.file_bytes) + " unpacked");
  return LeftOut("over the " + Megabytes(limits_.total_bytes) +
                 " that the files of an archive may take");
}

void ArchiveRules::Put(uint32_t slot, int64_t mtime) {
  const uint32_t at = *Find(parts_, parts_.size() - 1);
  const auto made = uint32_t(nodes_.size());
  nodes_.push_back(Node{{}, false, mtime, slot});
  nodes_[at].children.emplace(parts_.back(), made);
}

void ArchiveRules::Keep(std::shared_ptr<const PackedFile> file, uint64_t bytes) {
  MakeFolders(parts_, parts_.size() - 1);
  uint32_t slot;
  if (linked_slot_) {
    slot = *linked_slot_;
    files_[slot] = std::move(file);
  } else {
    slot = uint32_t(files_.size());
    files_.push_back(std::move(file));
  }
  Put(slot, mtime_);
  bytes_kept_ += bytes;
}

std::optional<ArchiveProblem> ArchiveRules::Unpacked(uint64_t bytes) {
  unpacked_ += bytes;
  if (stopped_ || unpacked_ <= limits_.unpacked_bytes) return std::nullopt;
  stopped_ = true;
  return PackProblem(UnpacksPast(limits_.unpacked_bytes) +
                     "; it and the entries after it are left out");
}

std::vector<std::string> ArchiveRules::FolderPaths() const {
  std::vector<std::string> out;
  std::vector<std::pair<uint32_t, std::string>> stack{{0, ""}};
  while (!stack.empty()) {
    auto [at, path] = std::move(stack.back());
    stack.pop_back();
    if (at != 0) out.push_back(path);
    const auto& children = nodes_[at].children;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      if (nodes_[it->second].folder)
        stack.emplace_back(it->second, path.empty() ? it->first : path + "/" + it->first);
  }
  return out;
}

ArchiveFolders ArchiveRules::TakeFolders() {
  ArchiveFolders out;
  std::vector<uint32_t> todo{0};  // nodes of folders, in the order of out.folders_
  for (size_t f = 0; f < todo.size(); ++f) {
    Node& node = nodes_[todo[f]];
    std::vector<ArchiveItem> items;
    items.reserve(node.children.size());
    for (auto& [name, at] : node.children) {
      const Node& child = nodes_[at];
      ArchiveItem item{name, child.folder, child.mtime, nullptr, 0};
      if (child.folder) {
        item.items = uint32_t(todo.size());
        todo.push_back(at);
      } else {
        item.file = files_[child.slot];
      }
      items.push_back(std::move(item));
    }
    node.children.clear();
    if (f == 0)
      out.folders_[0] = std::move(items);
    else
      out.folders_.push_back(std::move(items));
  }
  nodes_.assign(1, Node{});
  files_.clear();
  return out;
}

}  // namespace sg
