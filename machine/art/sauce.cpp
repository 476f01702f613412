#include "art/sauce.h"

#include <unistd.h>

#include <algorithm>

#include "dos/host_file.h"
#include "pc/cp437.h"

namespace sg {
namespace {

constexpr size_t kRecordBytes = 128;
constexpr size_t kCommentLineBytes = 64;

// A fixed-width text field: trailing blanks and NULs trimmed, or none when it
// holds control characters (a record that is not text where text belongs).
std::optional<std::string> Field(std::span<const uint8_t> bytes) {
  size_t end = bytes.size();
  while (end > 0 && (bytes[end - 1] == ' ' || bytes[end - 1] == 0)) --end;
  std::string text(bytes.begin(), bytes.begin() + end);
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return std::nullopt;
  return Cp437ToUtf8(text);
}

}  // namespace

bool SauceFlags::has_text_flags() const {
  constexpr uint8_t kCharacter = 1, kBinaryText = 5;
  constexpr uint8_t kAnsiMation = 2;  // file types 0 ASCII and 1 ANSi come before it
  return (data_type == kCharacter && file_type <= kAnsiMation) || data_type == kBinaryText;
}

SauceFlags::Spacing SauceFlags::spacing() const {
  if (!has_text_flags()) return Spacing::kUnset;
  switch ((tflags >> 1) & 0x03) {
    case 1:
      return Spacing::kEightDots;
    case 2:
      return Spacing::kNineDots;
    default:
      return Spacing::kUnset;
  }
}

SauceFlags::Aspect SauceFlags::aspect() const {
  if (!has_text_flags()) return Aspect::kUnset;
  switch ((tflags >> 3) & 0x03) {
    case 1:
      return Aspect::kLegacy;
    case 2:
      return Aspect::kSquare;
    default:
      return Aspect::kUnset;
  }
}

std::optional<SauceFlags> ParseSauceFlags(std::span<const uint8_t> tail) {
  // A record damaged in its text is not trusted in its flags either.
  if (!ParseSauce(tail)) return std::nullopt;
  auto record = tail.last(kRecordBytes);
  auto tinfos = record.subspan(106, 22);
  size_t end = size_t(std::find(tinfos.begin(), tinfos.end(), 0) - tinfos.begin());
  while (end > 0 && tinfos[end - 1] == ' ') --end;
  return SauceFlags{record[94], record[95], record[105],
                    std::string(tinfos.begin(), tinfos.begin() + end)};
}

std::optional<SauceRecord> ParseSauce(std::span<const uint8_t> tail) {
  if (tail.size() < kRecordBytes) return std::nullopt;
  auto record = tail.last(kRecordBytes);
  if (std::string_view(reinterpret_cast<const char*>(record.data()), 7) != "SAUCE00")
    return std::nullopt;
  auto title = Field(record.subspan(7, 35)), author = Field(record.subspan(42, 20)),
       group = Field(record.subspan(62, 20)), date = Field(record.subspan(82, 8));
  if (!title || !author || !group || !date) return std::nullopt;
  SauceRecord sauce{*title, *author, *group, *date, {}};
  // Comment lines only where their block really stands before the record.
  size_t lines = record[104];
  size_t block = 5 + lines * kCommentLineBytes;
  if (lines > 0 && tail.size() >= kRecordBytes + block) {
    auto comments = tail.subspan(tail.size() - kRecordBytes - block, block);
    if (std::string_view(reinterpret_cast<const char*>(comments.data()), 5) == "COMNT")
      for (size_t i = 0; i < lines; ++i) {
        auto line = Field(comments.subspan(5 + i * kCommentLineBytes, kCommentLineBytes));
        sauce.comments.push_back(line.value_or(""));
      }
  }
  return sauce;
}

std::optional<SauceRecord> ReadSauce(const std::filesystem::path& file) {
  struct stat st;
  int fd = OpenRegular(file, st);
  if (fd < 0) return std::nullopt;
  std::optional<SauceRecord> sauce = ReadSauce(fd, uint64_t(st.st_size));
  ::close(fd);
  return sauce;
}

std::optional<SauceRecord> ReadSauce(int fd, uint64_t size) {
  return ParseSauce(ReadSauceTail(fd, size));
}

std::vector<uint8_t> ReadSauceTail(int fd, uint64_t size) {
  const size_t take = size_t(std::min<uint64_t>(size, kSauceTailBytes));
  std::vector<uint8_t> tail(take);
  if (ReadAllAt(fd, size - take, tail).bytes != take) tail.clear();
  return tail;
}

std::string ShownTitle(std::string_view name, const std::optional<SauceRecord>& sauce) {
  std::string shown;
  if (sauce) {
    std::string credit = sauce->author;
    if (!sauce->group.empty()) credit += (credit.empty() ? "" : " / ") + sauce->group;
    shown = sauce->title;
    if (!credit.empty()) shown += (shown.empty() ? "by " : " by ") + credit;
    if (!shown.empty()) shown += " - ";
  }
  return shown + std::string(name) + " - Scrollglass";
}

}  // namespace sg
