#include "art/file_kind.h"

#include <algorithm>

namespace sg {
namespace {

// A format's mark: the bytes its files begin with.
struct Mark {
  std::string_view bytes;
  std::string_view kind;
};

// Marks that art does not begin with: control bytes, or a format's name.
constexpr Mark kMarks[] = {
    {"\x89PNG\r\n\x1a\n", "a PNG picture"},
    {"%PDF-", "a PDF document"},
    {"\xff\xd8\xff", "a JPEG picture"},  // with the first marker's byte
    {"GIF87a", "a GIF picture"},
    {"GIF89a", "a GIF picture"},
    {"\177ELF", "a Linux program"},
    {"\x1f\x8b\x08", "a gzip archive"},
    {"7z\xbc\xaf\x27\x1c", "a 7-Zip archive"},
    {"Rar!\x1a\x07", "a RAR archive"},
    {"PK\x03\x04", "a zip archive"},
};

}  // namespace

std::string_view NotTextKind(std::span<const uint8_t> head) {
  for (const Mark& m : kMarks) {
    if (head.size() < m.bytes.size()) continue;
    if (std::equal(m.bytes.begin(), m.bytes.end(), head.begin(),
                   [](char a, uint8_t b) { return uint8_t(a) == b; }))
      return m.kind;
  }
  return {};
}

}  // namespace sg
