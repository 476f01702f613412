// An archive's folders as the DOS lists them (dos_names.h).
#include <algorithm>

#include "dos/archive_file.h"
#include "dos/dos_names.h"

namespace sg::dos_names {

std::string ArchiveFolderOf(const std::filesystem::path& path) {
  std::vector<std::string> parts;
  for (const auto& part : path) {
    const std::string& p = part.native();
    if (p.empty() || p == "/" || p == ".") continue;
    if (p == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(p);
  }
  std::string folder;
  for (const std::string& p : parts) {
    if (!folder.empty()) folder += '/';
    folder += p;
  }
  return folder;
}

std::vector<DosEntry> ListArchiveFolder(const Archive& archive, std::string_view folder,
                                        AliasTable& aliases) {
  std::vector<DosEntry> entries;
  const std::vector<ArchiveItem>* items = archive.Folder(folder);
  if (!items) return entries;
  const std::filesystem::path dir = std::filesystem::path("/") / folder;
  for (const ArchiveItem& item : *items) {
    DosEntry e;
    e.host = dir / item.name;
    e.attributes = item.folder ? uint8_t(kAttrDirectory) : uint8_t(kAttrArchive | kAttrReadOnly);
    if (item.name.front() == '.') e.attributes |= kAttrHidden;
    e.size = item.file ? item.file->size() : 0;
    e.packed = item.file;
    SetTime(e, item.mtime);
    entries.push_back(std::move(e));
  }
  aliases.Name(entries);
  std::sort(entries.begin(), entries.end(),
            [](const DosEntry& a, const DosEntry& b) { return a.dos_name < b.dos_name; });
  return entries;
}

}  // namespace sg::dos_names
