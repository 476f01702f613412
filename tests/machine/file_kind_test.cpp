#include "art/file_kind.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace sg {
namespace {

std::string_view KindOf(std::string_view bytes) {
  const std::vector<uint8_t> head(bytes.begin(), bytes.end());
  return NotTextKind(head);
}

struct KindCase {
  std::string_view what, head, kind;
};

TEST(FileKind, NamesWhatIsPlainlyNoText) {
  using namespace std::string_view_literals;
  const KindCase cases[] = {
      {"a PNG", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"sv, "a PNG picture"},
      {"a PDF", "%PDF-1.7\n%\xe2\xe3"sv, "a PDF document"},
      {"a JPEG", "\xff\xd8\xff\xe0\0\x10JFIF"sv, "a JPEG picture"},
      {"a GIF", "GIF89a\x10\0\x10\0"sv, "a GIF picture"},
      {"a Linux program", "\177ELF\2\1\1"sv, "a Linux program"},
      {"ANSI art", "\x1b[0;1;37mHello\r\n"sv, ""},
      {"text that begins with a mark's first bytes", "%PD is no PDF"sv, ""},
      {"a head too short for the mark", "\x89PN"sv, ""},
      {"nothing", ""sv, ""},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(KindOf(c.head), c.kind);
  }
}

}  // namespace
}  // namespace sg
