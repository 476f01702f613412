// What an archive's own headers say, read before libarchive unpacks any of
// it: whether a file is one of the formats of packs without doubt, and
// whether a decoder it names would set aside more memory than a pack may
// (a 7z's dictionaries and blocks, an xz stream's), so that such an archive
// is refused before anything is allocated; and a zip's entries that share
// their data, which libarchive lists once.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dos/archive_rules.h"

namespace sg {

enum class PackFormat : uint8_t {
  kNone,
  kZip,
  k7z,
  kRar,
  kLha,
  kCab,
  kCpio,
  kIso9660,
  kTar,
  kCompressed,  // gzip, bzip2, xz, zstd, lz4 or compress: a tar or cpio inside, to be seen
};

// The bytes an archive's format is known by: its first ones, and for a zip
// (whose end record is at its end) its last.
constexpr size_t kHeadBytes = 0x8800;  // an ISO 9660 image's first volume descriptor too
constexpr size_t kTailBytes = 22 + 65535;

// The format that the file's first bytes (head) and last bytes (tail)
// show without doubt: a zip that begins with one of its headers and has its
// end record, a 7z or rar signature, a tar header with a name and its
// checksum ... ; kNone for anything else (an empty tar's blocks of NULs,
// art with an archive appended).
PackFormat FormatOf(std::span<const uint8_t> head, std::span<const uint8_t> tail);

// What an archive's headers ask to be refused for before it is read: a
// decoder that would set aside more than the rules allow, a block that
// unpacks to more than they allow, or headers that are themselves encrypted.
struct HeaderRefusal {
  std::string why;
};
std::optional<HeaderRefusal> RefusedByHeaders(PackFormat format, std::span<const uint8_t> archive,
                                              const ArchiveRules& rules);

// The same from an archive's first bytes alone, where the rest is not at
// hand: an xz stream's first block.
std::optional<HeaderRefusal> RefusedByHead(std::span<const uint8_t> head,
                                           const ArchiveRules& rules);

// A zip's central directory: its entries in its order, each by its name
// (decoded as ZipEntryName has it), where its local header is, how its data
// is packed and how many bytes that takes.
struct ZipRecord {
  std::optional<std::string> name;
  uint32_t local = 0;
  uint16_t method = 0;
  uint32_t packed = 0;
};
std::vector<ZipRecord> ZipDirectory(std::span<const uint8_t> zip, uint32_t max_entries);

// The entries whose local header an entry before them names, each with
// that entry's name: libarchive lists such a header once.
struct SharedData {
  std::optional<std::string> name, first;
};
std::vector<SharedData> ZipEntriesSharingData(const std::vector<ZipRecord>& directory);

// Why an entry's decoder (a zip's LZMA, XZ or PPMd) would set aside more
// than the rules allow, by what its data begins with; empty where it would not.
std::string ZipDecoderRefused(std::span<const uint8_t> zip, const ZipRecord& entry,
                              const ArchiveRules& rules);

}  // namespace sg
