// An archive (an art pack: .zip, .7z, .rar, .lzh, .tar ...) read whole into
// memory through libarchive, as a tree of folders and regular files that a
// DOS folder can serve. Read-only: nothing of it ever reaches the host's disk.
// Entries that cannot be served (damaged, encrypted, over the bounds, names
// that lead out of the pack, given twice, not regular files) are left out,
// each with a problem that names it; the rest of the pack is kept. What is
// served and why not is archive_rules.h's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dos/archive_rules.h"
#include "dos/dos_names.h"

namespace sg {

struct ZipSource;

// A file of an archive. A zip's entries are unpacked at their first read
// and kept (a pack's first picture waits for its own file only); other
// formats, whose entries cannot be reached one by one without unpacking
// those before them, are unpacked whole when the archive is read. For one
// machine's thread: the first read fills it.
class ArchiveFile final : public PackedFile {
 public:
  // The size its header states (for one unpacked at the read, its size).
  uint32_t size() const override { return uint32_t(size_); }
  // Its bytes, unpacked at the first call and kept; null, with why on the
  // first call and every other, where they cannot be (damaged, or larger
  // than it says).
  const std::vector<uint8_t>* Bytes(std::string* why = nullptr) const override;

 private:
  mutable std::shared_ptr<ZipSource> zip_;  // until its first read
  uint32_t index_ = 0;                      // its place among the archive's entries
  uint64_t size_ = 0;
  mutable bool read_ = false;
  mutable std::vector<uint8_t> bytes_;
  mutable std::string why_;  // why it cannot be read; empty while it can

  friend class ArchiveReader;
};

// Asked now and then while an archive is read: true ends the reading (a
// signal came).
using ReadEnded = std::function<bool()>;

class Archive {
 public:
  // The archive in a host file (a regular file within limits.archive_bytes);
  // none, with a message, when it is not one of the formats of packs, cannot
  // be read at all, or its reading was ended.
  static std::optional<Archive> Open(const std::filesystem::path& file, std::string* error,
                                     const ArchiveLimits& limits = {}, const ReadEnded& ended = {});
  // The archive in bytes (copied, or shared), known by name.
  static std::optional<Archive> Read(std::span<const uint8_t> bytes, std::string name,
                                     std::string* error, const ArchiveLimits& limits = {},
                                     const ReadEnded& ended = {});
  static std::optional<Archive> Read(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                     std::string name, std::string* error,
                                     const ArchiveLimits& limits = {}, const ReadEnded& ended = {});

  // The archive's own name (the host file's name).
  const std::string& name() const { return name_; }
  // The items of the folder at path ("" the top; parts joined by "/"),
  // sorted byte-wise by name; none when there is no such folder.
  const std::vector<ArchiveItem>* Folder(std::string_view path) const {
    return folders_.Folder(path);
  }
  const std::vector<ArchiveProblem>& problems() const { return problems_; }
  // Bytes of all files kept (unpacked, or as their headers state them).
  uint64_t bytes_kept() const { return bytes_kept_; }

 private:
  Archive() = default;

  std::string name_;
  ArchiveFolders folders_;
  std::vector<ArchiveProblem> problems_;
  uint64_t bytes_kept_ = 0;

  friend class ArchiveReader;
};

// Is this host file an archive of a format of packs, without doubt (by its
// content, not its name)? Reads no more than its first and last blocks.
bool IsArchive(const std::filesystem::path& file);

}  // namespace sg
