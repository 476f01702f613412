#include "display/scroller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "display/vga.h"
#include "document/document.h"
#include "driver/driver.h"
#include "ems/ems.h"
#include "machine.h"
#include "pc/vga/frame.h"

namespace {

constexpr uint16_t kPages = 40;
constexpr int32_t kRows = kPages * kPageRows;

// A cell that tells its row and column apart from its neighbours'; never
// blinking, so that every frame shows it.
uint8_t CellChar(int32_t row, int32_t col) {
  return uint8_t(row * 3 + col);
}
uint8_t CellAttr(int32_t row, int32_t col) {
  return uint8_t((row / 85 + col * 5) & 0x7F);
}

// Writes rows 0 to rows - 1 of the Document straight into the EMS pages.
void FillDocument(int32_t rows) {
  for (int32_t row = 0; row < rows; ++row) {
    if (row % kPageRows == 0) EmsMapPage(uint16_t(row / kPageRows), 0);
    uint16_t off = uint16_t((row % kPageRows) * kRowBytes);
    for (int32_t col = 0; col < kColumns; ++col) {
      PokeB(EmsPageFrame, uint16_t(off + 2 * col), CellChar(row, col));
      PokeB(EmsPageFrame, uint16_t(off + 2 * col + 1), CellAttr(row, col));
    }
  }
}

// What the file loop leaves for the scroller: block 0 in half 0.
void StartPicture() {
  CurrentBlock = 0;
  ActiveHalf = 0;
  EmsMapPage(0, 0);
  FarCopy(EmsPageFrame, 0, kTextSegment, 0, uint16_t(kPageBytes));
}

std::vector<uint8_t> TextBytes(uint16_t off, uint16_t count) {
  std::vector<uint8_t> bytes(count);
  for (uint16_t i = 0; i < count; ++i) bytes[i] = PeekB(kTextSegment, uint16_t(off + i));
  return bytes;
}

// Logical pages of the map calls in the manager's log.
std::vector<uint16_t> PagesMapped(const sg::EmsManager& ems) {
  std::vector<uint16_t> pages;
  for (const auto& call : ems.call_log())
    if (call.function == 0x44) pages.push_back(call.bx);
  return pages;
}

// Video row 100 x ActiveHalf + k against document row 50 x CurrentBlock + k,
// read back from the EMS pages. Returns the first k that differs, or -1.
int32_t FirstRowOffInvariant() {
  for (int32_t k = 0; k < 100; ++k) {
    int32_t row = 50 * CurrentBlock + k;
    if (row >= kRows) break;  // past the allocation: no Document row to match
    EmsMapPage(uint16_t(row / kPageRows), 0);
    uint16_t doc = uint16_t((row % kPageRows) * kRowBytes);
    uint16_t video = uint16_t((100 * ActiveHalf + k) * kRowBytes);
    for (uint16_t i = 0; i < kRowBytes; ++i)
      if (PeekB(EmsPageFrame, uint16_t(doc + i)) != PeekB(kTextSegment, uint16_t(video + i)))
        return k;
  }
  return -1;
}

struct MoveCase {
  const char* name;
  std::vector<int32_t> path;  // calls that bring the scroller to its start
  int32_t pos;
  int32_t block;
  uint8_t half;
  uint16_t start;
  uint8_t preset;               // bits 0-4 of Preset Row Scan
  std::vector<uint16_t> pages;  // logical pages mapped, in order
};

const MoveCase kMoves[] = {
    {"799 stays in block 0", {}, 799, 0, 0, 49 * 80, 15, {}},
    {"800 enters block 1", {}, 800, 1, 1, 8000, 0, {1}},
    {"down from block 1 into block 2", {800}, 1605, 2, 0, 0, 5, {1}},
    {"up from block 2 into block 1", {800, 1600}, 1599, 1, 1, 149 * 80, 15, {0}},
    {"0 from block 1", {800}, 0, 0, 0, 0, 0, {0}},
    {"0 from block 2", {800, 1600}, 0, 0, 1, 8000, 0, {0}},
    {"0 from block 3", {800, 1600, 2400}, 0, 0, 0, 0, 0, {0}},
    {"within block 3", {800, 1600, 2400}, 3199, 3, 1, 149 * 80, 15, {}},
    {"up from block 3 into block 2", {800, 1600, 2400}, 2399, 2, 0, 49 * 80, 15, {1}},
    {"a jump into odd block 5", {}, 4017, 5, 1, 101 * 80, 1, {2, 3}},
    // Its second 50 rows lie past the allocation: that page is not mapped.
    {"down into the odd block of the last page", {62400}, 63200, 79, 0, 0, 0, {}},
    {"a negative position shows position 0", {800}, -5, 0, 0, 0, 0, {0}},
};

TEST(ScrollTo, MovesBetweenBlocksKeepVideoRowsOnDocumentRows) {
  for (const MoveCase& c : kMoves) {
    SCOPED_TRACE(c.name);
    sg::Machine m({.ems_pages = kPages});
    m.Run([&] {
      EmsAllocate(kPages);
      LineCapacity = kPages * 100;  // as the start-up sets it
      FillDocument(kRows);
      StartPicture();
      for (int32_t p : c.path) ScrollTo(p);
      m.vga().crtc().value[kPresetRowScan] = 0xEB;  // bits 5-7 set, bits 0-4 to be replaced

      uint16_t shown = uint16_t(kPageBytes * ActiveHalf);
      uint16_t hidden = uint16_t(kPageBytes * (ActiveHalf ^ 1));
      FarFill(kTextSegment, hidden, 0x5A, uint16_t(kPageBytes));
      std::vector<uint8_t> shown_before = TextBytes(shown, uint16_t(kPageBytes));
      int64_t frames = m.frames_displayed();
      m.ems().SetCallLog(true);
      int32_t block_before = CurrentBlock;

      ScrollTo(c.pos);

      m.ems().SetCallLog(false);
      EXPECT_EQ(PagesMapped(m.ems()), c.pages);
      EXPECT_EQ(m.frames_displayed() - frames, 1);  // one retrace wait
      EXPECT_EQ(CurrentBlock, c.block);
      EXPECT_EQ(ActiveHalf, c.half);
      EXPECT_EQ(m.vga().crtc().start_address(), c.start);
      EXPECT_EQ(m.vga().crtc().value[kPresetRowScan], 0xE0 | c.preset);
      // Copies only ever go into the half that was hidden.
      EXPECT_EQ(TextBytes(shown, uint16_t(kPageBytes)), shown_before);
      if (c.block == block_before) {  // within a block nothing is copied
        EXPECT_EQ(TextBytes(hidden, uint16_t(kPageBytes)), std::vector<uint8_t>(kPageBytes, 0x5A));
      }
      EXPECT_EQ(FirstRowOffInvariant(), -1);
    });
  }
}

// Keeps the picture of the frame that has just been displayed.
struct FrameKeeper : sg::MachineObserver {
  sg::Frame last;
  void OnFrame(sg::Machine& m, int64_t) override { m.vga().ComposeFrame(last); }
};

// Positions from 0 down to max and back up to 0, in steps that run through
// 1 to 20 scan lines.
std::vector<int32_t> Sweep(int32_t max) {
  std::vector<int32_t> positions{0};
  int32_t step = 0;
  while (positions.back() < max) {
    step = step % 20 + 1;
    positions.push_back(std::min(max, positions.back() + step));
  }
  while (positions.back() > 0) {
    step = step % 20 + 1;
    positions.push_back(std::max(0, positions.back() - step));
  }
  return positions;
}

TEST(ScrollTo, ASweepShowsTheTallPictureScanLineForScanLine) {
  constexpr int32_t kPictureRows = 1300;
  constexpr int32_t kMaxScroll = (kPictureRows - 25) * 16;
  constexpr uint16_t kPicturePages = kPictureRows / kPageRows;  // the picture fills them

  std::vector<uint8_t> rows(size_t(kPictureRows) * kRowBytes);
  for (int32_t row = 0; row < kPictureRows; ++row)
    for (int32_t col = 0; col < kColumns; ++col) {
      rows[size_t(row) * kRowBytes + 2 * col] = CellChar(row, col);
      rows[size_t(row) * kRowBytes + 2 * col + 1] = CellAttr(row, col);
    }
  sg::IndexedImage tall = sg::RenderTextRows(rows);
  ASSERT_EQ(tall.width, sg::Frame::kWidth);
  ASSERT_EQ(tall.height, kPictureRows * 16);

  FrameKeeper keeper;
  sg::Machine m({.ems_pages = kPicturePages});
  m.SetObserver(&keeper);
  std::vector<int32_t> wrong;
  m.Run([&] {
    EmsAllocate(kPicturePages);
    LineCapacity = kPicturePages * 100;  // as the start-up sets it
    FillDocument(kPictureRows);
    m.vga().crtc().value[0x0A] = 0x20;  // no cursor
    StartPicture();
    std::vector<int32_t> positions = Sweep(kMaxScroll);
    positions.push_back(0);  // the frame that shows the last position
    int32_t shown = -1;
    for (int32_t pos : positions) {
      ScrollTo(pos);
      // The frame just displayed is the first that shows the previous call.
      if (shown >= 0) {
        const uint8_t* want = &tall.pixels[size_t(shown) * sg::Frame::kWidth];
        if (!std::equal(keeper.last.pixels.begin(), keeper.last.pixels.end(), want))
          wrong.push_back(shown);
      }
      shown = pos;
    }
  });
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " positions wrong, the first at " << wrong[0];
}

}  // namespace
