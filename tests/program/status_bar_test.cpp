#include <gtest/gtest.h>

#include "render_harness.h"

namespace sg::test {
namespace {

const std::string kEsc = "\x1b";

std::string Lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "line\r\n";
  return s;
}

TEST(AppendStatusBar, WritesTheRowOfItsTable) {
  Harness h({.file_name = "PICTURE.ANS", .file_index = 1, .file_count = 3});
  Picture p = h.RenderWithStatus(Lines(25));
  std::string want = "  ANSi:PICTURE.ANS   - Size:   0kb - Lines:   25           File  1/  3";
  want.resize(80, ' ');
  EXPECT_EQ(p.Text(26), want);
  for (int32_t x = 0; x < 80; ++x) ASSERT_EQ(p.Attr(x, 26), 0x1F) << x;
  EXPECT_EQ(p.attr, 0x1F);
  EXPECT_EQ(p.cursor_x, 0);
  EXPECT_EQ(p.cursor_y, 27);
  EXPECT_EQ(p.max_line, 27);
  EXPECT_FALSE(p.doc_file_open);
}

TEST(AppendStatusBar, RowPlacement) {
  struct Case {
    std::string bytes;
    uint16_t ems_pages;
    int32_t row, max_line;
  };
  const std::string e = kEsc;
  const Case cases[] = {
      {Lines(5), 4, 24, 25},               // never above the first screen's last row
      {e + "[40B", 4, 41, 42},             // the row after the cursor
      {e + "[60B" + e + "[H", 4, 24, 60},  // back at the top: over the picture
      // On the last row the pages hold the status row is still the last
      // row to be reached: MaxLine is LineCapacity.
      {std::string(99, '\n'), 1, 99, 100},
      {std::string(98, '\n'), 1, 99, 100},  // the row after the cursor
      {e + "[100B", 1, 99, 100},            // cursor down ended the file
      {e + "[250;1H", 1, 99, 100},          // below the pages
      {std::string(199, '\n'), 2, 199, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    Harness h({.ems_pages = c.ems_pages});
    Picture p = h.RenderWithStatus(c.bytes);
    EXPECT_EQ(p.Text(c.row, 0, 7), "  ANSi:");
    EXPECT_EQ(p.Attr(79, c.row), 0x1F);
    EXPECT_EQ(p.max_line, c.max_line);
    EXPECT_LE(p.max_line, c.ems_pages * 100);
    EXPECT_EQ(p.cursor_y, c.row + 1);
    for (const EmsCall& call : p.ems_calls) {
      if (call.function == 0x44) {
        EXPECT_LT(call.bx, c.ems_pages) << "a page outside the pages";
      }
    }
  }
}

TEST(AppendStatusBar, SizeInKilobytesAndNamePadding) {
  struct Case {
    std::string name;
    uint64_t bytes;
    std::string size_field;  // columns 20 to 31
  };
  const Case cases[] = {
      {"A.ANS", 1023, " - Size:   0"},
      {"SEVEN.A", 1024, " - Size:   1"},
      {"TWELVE12.ANS", 2047, " - Size:   1"},
      {"BIG.ANS", 10240000, " - Size:10000"},
      // DOS sizes are unsigned 32-bit: above 2 GB too the true kilobytes.
      {"G2.ANS", 2'212'495'360, " - Size:2160640"},
      {"G4LESS1.ANS", 0xFFFFFFFF, " - Size:4194303"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h({.file_name = c.name});
    // Sparse files, opened as RenderFile leaves them (reading 4 GB of them
    // would take long): only the size tells them apart.
    h.Write("");
    std::filesystem::resize_file(h.dir().path / c.name, c.bytes);
    Picture p = h.Run([] {
      FileOpen(DocFile, FileName);
      AppendStatusBar();
    });
    std::string name_field = c.name;
    name_field.resize(13, ' ');
    EXPECT_EQ(p.Text(24, 7, 13), name_field);
    EXPECT_EQ(p.Text(24, 20, int32_t(c.size_field.size())), c.size_field);
  }
}

TEST(AppendStatusBar, FileThatCouldNotBeOpenedShowsSizeZero) {
  Harness h({.file_name = "GONE.ANS"});
  Picture p = h.Run([] {
    RenderFile();
    AppendStatusBar();
  });
  EXPECT_EQ(p.exit_code, 0);
  EXPECT_EQ(p.Text(24, 20, 12), " - Size:   0");
  EXPECT_EQ(p.max_line, 25);
  EXPECT_FALSE(p.doc_file_open);
}

// A file that changed under the viewer between the rendering and the status
// row (replaced, gone, made a directory) shows size 0; nothing is fatal.
TEST(AppendStatusBar, FileThatCannotBeOpenedAgainShowsSizeZero) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> change;
  };
  const Case kCases[] = {
      {"gone", [](const auto& file) { std::filesystem::remove(file); }},
      {"a directory now",
       [](const auto& file) {
         std::filesystem::remove(file);
         std::filesystem::create_directory(file);
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Harness h({.file_name = "ART.ANS"});
    h.Write(std::string(3000, 'x'));
    Picture p = h.Run([&] {
      RenderFile();
      c.change(h.dir().path / "ART.ANS");
      AppendStatusBar();
    });
    EXPECT_EQ(p.exit_code, 0);
    EXPECT_EQ(p.Text(38, 20, 12), " - Size:   0");
    EXPECT_EQ(p.Char(0, 0), 'x');
    EXPECT_FALSE(p.doc_file_open);
  }
}

TEST(AppendStatusBar, TextLongerThanARowWrapsWithoutPadding) {
  std::string name(30, 'N');
  Harness h({.file_name = name});
  Picture p = h.RenderWithStatus("x");
  std::string text = "  ANSi:" + name + " - Size:   0kb - Lines:    0           File  1/  1";
  ASSERT_GT(text.size(), 80u);
  EXPECT_EQ(p.Text(24), text.substr(0, 80));
  EXPECT_EQ(p.Text(25, 0, int32_t(text.size() - 80)), text.substr(80));
  EXPECT_EQ(p.Char(int32_t(text.size() - 80), 25), 0);
  EXPECT_EQ(p.max_line, 25);
}

TEST(AppendStatusBar, RowsPassedOverWithoutDrawingAreBlank) {
  Harness h;
  Picture p = h.Run([&] {
    for (uint16_t page = 1; page < 4; ++page) FillPage(page, 0xE5);
    h.Write(std::string(350, '\n') + kEsc + "[H" + "top");
    RenderFile();
    AppendStatusBar();
  });
  EXPECT_EQ(p.max_line, 350);
  EXPECT_EQ(p.highest_page, 3);
  for (int32_t y = 25; y < 350; ++y) ASSERT_TRUE(p.RowBlank(y, 0x07)) << y;
}

}  // namespace
}  // namespace sg::test
