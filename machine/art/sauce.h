// SAUCE: the 128-byte record of title, author, group and date at the end of
// most art files (signature "SAUCE00"), with an optional comment block of
// 64-byte lines before it (signature "COMNT"). Fields are fixed-width CP437,
// padded with blanks or NULs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sg {

struct SauceRecord {
  std::string title, author, group, date;  // UTF-8, trailing blanks and NULs trimmed
  std::vector<std::string> comments;
  friend bool operator==(const SauceRecord&, const SauceRecord&) = default;
};

// The record's type, and how it asks for a text picture to be shown
// (TFlags and the font's name in TInfoS), where its type has them: a
// character file (ASCII, ANSi, ANSiMation) or BinaryText.
struct SauceFlags {
  uint8_t data_type = 0;
  uint8_t file_type = 0;
  uint8_t tflags = 0;
  std::string tinfos;  // up to its first NUL, trailing blanks trimmed; as stored, not UTF-8
  friend bool operator==(const SauceFlags&, const SauceFlags&) = default;

  enum class Spacing { kUnset, kEightDots, kNineDots };
  enum class Aspect { kUnset, kLegacy, kSquare };
  bool has_text_flags() const;
  // Bit 0: bit 7 of an attribute is a bright background, not blink.
  bool ice_colours() const { return has_text_flags() && (tflags & 0x01) != 0; }
  // Bits 1-2: 01 made for 8-dot letters, 10 for 9-dot.
  Spacing spacing() const;
  // Bits 3-4: 01 made for a monitor's stretched 4:3 picture, 10 square pixels.
  Aspect aspect() const;
  // The font it was made in ("IBM VGA", "Amiga Topaz 2+"); empty when none
  // is named.
  std::string_view font_name() const { return has_text_flags() ? tinfos : std::string_view(); }
};

// The most bytes at the end of a file that a record and its comments take.
constexpr size_t kSauceTailBytes = 128 + 5 + 64 * 255;

// The record at the end of `tail` (the whole file, or at least its last
// kSauceTailBytes); none where there is no signature or the record is damaged.
std::optional<SauceRecord> ParseSauce(std::span<const uint8_t> tail);
// The same, read from a host file that is a regular one (opened without
// waiting: a FIFO by its name holds nothing up); none when it cannot be read.
std::optional<SauceRecord> ReadSauce(const std::filesystem::path& file);
// The same from the first `size` bytes of an open file (pread: its position
// stays), such as the one the DOS holds.
std::optional<SauceRecord> ReadSauce(int fd, uint64_t size);
// The last kSauceTailBytes of those bytes (all of a shorter file), where a
// record would be; empty when they cannot be read.
std::vector<uint8_t> ReadSauceTail(int fd, uint64_t size);
// The type and flags of the record at the end of `tail`, as ParseSauce finds it.
std::optional<SauceFlags> ParseSauceFlags(std::span<const uint8_t> tail);

// The title a front end shows for a file: "NAME - Scrollglass", or with a
// record "Title by Author / Group - NAME - Scrollglass".
std::string ShownTitle(std::string_view name, const std::optional<SauceRecord>& sauce);

}  // namespace sg
