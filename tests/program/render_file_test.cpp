#include "render_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ansi/ansi.h"
#include "dos/archive_file.h"
#include "machine.h"
#include "make_archive.h"
#include "runtime/dos.h"
#include "sauce_record.h"
#include "shared/driver_state.h"
#include "temp_dir.h"

namespace sg {
namespace {

constexpr size_t kRow = 160;

// Bytes that deflate does not shrink much, so that a byte well into an
// entry's data is still its own.
std::string Noise(size_t n) {
  std::string s(n, 0);
  uint32_t x = 12345;
  for (char& c : s) c = char((x = x * 1103515245 + 12345) >> 24);
  return s;
}

// Characters x to x + count - 1 of text row y.
std::string Text(const RenderedFile& r, size_t y, size_t x, size_t count) {
  std::string s;
  for (size_t i = x; i < x + count && (y * kRow + i * 2) < r.rows.size(); ++i)
    s += char(r.rows[y * kRow + i * 2]);
  return s;
}

// The file, where it is and how the program is given its name, as the
// status row names it and as the outcome says.
TEST(RenderOneFile, TheFileAndWhatBecameOfIt) {
  TempDir dir;
  dir.Write("A long name.ans", "long");
  dir.Write("SHORT.ANS", "short");
  std::vector<uint8_t> zip =
      Make(kZipDeflated, {{"BROKEN.ANS", Noise(40000)}, {"GOOD.ANS", "good"}});
  zip[30 + 10 + 200] ^= 0x55;  // in BROKEN.ANS's deflated data
  std::string error;
  std::optional<Archive> read = Archive::Read(zip, "PACK.ZIP", &error);
  ASSERT_TRUE(read) << error;
  auto pack = std::make_shared<const Archive>(std::move(*read));

  struct Case {
    const char* what;
    RenderSource source;
    bool ok;
    uint16_t open_error;
    std::string first_row, status_name, damage;
  };
  const Case kCases[] = {
      {"a host file", {.directory = dir.path, .name = "SHORT.ANS"}, true, 0, "short", "SHORT.ANS"},
      {"a long name, given as DOS lists it",
       {.directory = dir.path, .name = "A long name.ans"},
       true,
       0,
       "long",
       "ALONGN~1.ANS"},
      {"a name given as it stands, which DOS opens by its alias",
       {.directory = dir.path, .name = "A long name.ans", .name_as_given = true},
       true,
       0,
       "long",
       "A long name."},
      {"no such file", {.directory = dir.path, .name = "GONE.ANS"}, false, 2, "", "GONE.ANS"},
      {"a file of a pack", {.archive = pack, .name = "GOOD.ANS"}, true, 0, "good", "GOOD.ANS"},
      {"a damaged file of a pack",
       {.archive = pack, .name = "BROKEN.ANS"},
       false,
       kDosAccessDenied,
       "",
       "BROKEN.ANS",
       "damaged ("},
      {"a file held in memory",
       {.name = "HELD.ANS", .bytes = std::vector<uint8_t>{'h', 'e', 'l', 'd'}},
       true,
       0,
       "held",
       "HELD.ANS"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    RenderedFile r = RenderOneFile(c.source, {.index = 3, .count = 9});
    EXPECT_EQ(r.ok(), c.ok);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.opened);
    EXPECT_EQ(r.open_error, c.open_error);
    EXPECT_TRUE(r.damage.starts_with(c.damage)) << r.damage;
    EXPECT_EQ(r.damage.empty(), c.damage.empty()) << r.damage;
    // The status row, on row 24 of a short file, names the file and its place.
    ASSERT_EQ(r.rows.size(), 25 * kRow);
    EXPECT_EQ(Text(r, 0, 0, c.first_row.size()), c.first_row);
    EXPECT_EQ(Text(r, 24, 7, c.status_name.size()), c.status_name);
    EXPECT_NE(Text(r, 24, 0, 80).find("File  3/  9"), std::string::npos) << Text(r, 24, 0, 80);
  }
}

// What the file asks for is told, and followed only as made; its aspect is
// the monitor's, which a picture of its rows does not follow.
TEST(RenderOneFile, TheFileAsMade) {
  TempDir dir;
  // iCE colours, 8 dots, the legacy aspect.
  dir.Write("ICE.ANS", "\x1b[5;44mX\x1a" + SauceRecordBytes(0x01 | 0x02 | 0x08));
  const RenderSource source{.directory = dir.path, .name = "ICE.ANS"};

  RenderedFile plain = RenderOneFile(source, {});
  EXPECT_TRUE(plain.wishes.ice_colours);
  EXPECT_EQ(plain.wishes.aspect, SauceFlags::Aspect::kLegacy);
  EXPECT_EQ(plain.picture_wishes().aspect, SauceFlags::Aspect::kUnset);
  EXPECT_EQ(plain.settings, VgaSettings{});

  RenderedFile made = RenderOneFile(source, {.as_made = true});
  EXPECT_EQ(made.settings,
            (VgaSettings{.blink_held_off = true, .eight_dot_clock = true, .aspect_4_3 = false}));
  EXPECT_EQ(made.rows, plain.rows) << "the same cells, drawn otherwise";

  RenderedFile unread = RenderOneFile(source, {.read_wishes = false});
  EXPECT_EQ(unread.wishes, FileWishes{});
}

// A caller's hooks: the machine before and after, and a body of its own in
// place of the rendering, whose rows are still taken.
TEST(RenderOneFile, HooksRunAroundTheCallersBody) {
  TempDir dir;
  dir.Write("ART.ANS", "art\r\n");
  std::vector<std::string> order;
  RenderedFile r = RenderOneFile(
      {.directory = dir.path, .name = "ART.ANS"}, {.ems_pages = 3, .attribute = 0x1E},
      {.before =
           [&](Machine& m) { order.push_back("before " + std::to_string(m.ems().installed())); },
       .body =
           [&] {
             order.push_back("body " + std::to_string(DefaultAttr));
             RenderFile();
             FileClose(DocFile);
           },
       .after =
           [&](Machine& m) { order.push_back("after " + std::to_string(m.dos().open_files())); }});
  EXPECT_EQ(order, (std::vector<std::string>{"before 1", "body 30", "after 0"}));
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.rows.size(), kRow) << "the rendered row, and no status row";
  EXPECT_EQ(Text(r, 0, 0, 3), "art");
}

}  // namespace
}  // namespace sg
