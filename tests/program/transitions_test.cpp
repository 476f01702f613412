#include "display/transitions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/vga.h"
#include "machine.h"
#include "pc/video_timing.h"

namespace {

// Every entry of the DAC set from its index, so that each level shows.
void FillDac() {
  OutPortB(kDacWriteIndex, 0);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) OutPortB(kDacData, uint8_t((i + c * 21) & 0x3F));
}

TEST(SetPaletteLevel, ScalesTheSavedPaletteAndTruncates) {
  struct Case {
    uint8_t saved;
    uint16_t level;
    uint8_t want;
  };
  const Case cases[] = {{63, 14, 58}, {32, 8, 17}, {1, 14, 0}, {1, 1, 0},
                        {63, 15, 63}, {63, 0, 0},  {45, 5, 15}};
  sg::Machine m({.ems_pages = 0});
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.saved) << " at " << c.level);
    uint8_t got[3] = {};
    m.Run([&] {
      OutPortB(kDacWriteIndex, 200);
      for (int i = 0; i < 3; ++i) OutPortB(kDacData, c.saved);
      SavePalette();
      SetPaletteLevel(c.level);
      OutPortB(kDacReadIndex, 200);
      for (uint8_t& v : got) v = InPortB(kDacData);
    });
    for (uint8_t v : got) EXPECT_EQ(v, c.want);
  }
}

TEST(SetPaletteLevel, FullLevelRestoresAndZeroBlacksOut) {
  sg::Machine m({.ems_pages = 0});
  std::array<uint8_t, 768> before{}, full{}, black{};
  m.Run([&] {
    FillDac();
    before = m.vga().dac().entries();
    SavePalette();
    SetPaletteLevel(0);
    black = m.vga().dac().entries();
    SetPaletteLevel(15);
    full = m.vga().dac().entries();
  });
  EXPECT_EQ(full, before);
  EXPECT_EQ(black, (std::array<uint8_t, 768>{}));
}

TEST(WaitVerticalRetrace, ReturnsAtTheStartOfTheNextRetrace) {
  sg::Machine m({.ems_pages = 0});
  std::vector<int64_t> returns;
  int64_t began = 0;
  m.Run([&] {
    WaitVerticalRetrace();
    began = m.vga().retraces_begun();
    returns.push_back(m.clock().Now());
    // Still within that retrace: the next call waits for the next frame's.
    OutPortB(0x80, 0);
    EXPECT_TRUE(m.vga().in_retrace());
    WaitVerticalRetrace();
    returns.push_back(m.clock().Now());
    WaitVerticalRetrace();
    returns.push_back(m.clock().Now());
  });
  ASSERT_EQ(returns.size(), 3u);
  for (size_t i = 0; i < returns.size(); ++i) {
    SCOPED_TRACE(i);
    int64_t start = sg::timing::RetraceStart(began - 1 + int64_t(i));
    EXPECT_GE(returns[i], start);
    EXPECT_LT(returns[i], start + 3 * sg::Machine::kPortCostNs);
  }
  EXPECT_EQ(m.vga().retraces_begun(), began + 2);
}

// "M" and 3 make "M3" (built by appending: g++ 12 at -O3 warns falsely on a
// literal + a temporary string).
std::string Tagged(const char* tag, int n) {
  std::string s = tag;
  s += std::to_string(n);
  return s;
}

// The writes of the log, frame by frame relative to the first, as "M<n>"
// for Maximum Scan Line, "R<hex>" for Preset Row Scan and "P<level>" for a
// whole palette pass, the level read from entry 63, saved as 63, 63, 63.
std::vector<std::string> Steps(const std::vector<sg::VgaWrite>& log) {
  std::vector<std::string> frames;
  if (log.empty()) return frames;
  int64_t first = log.front().frame;
  int pass_writes = 0;
  for (const auto& w : log) {
    size_t f = size_t(w.frame - first);
    if (frames.size() <= f) frames.resize(f + 1);
    std::string& s = frames[f];
    if (w.kind == sg::VgaWrite::Kind::kCrtc) {
      if (w.index == kMaximumScanLine) s += Tagged("M", w.value) + " ";
      if (w.index == kPresetRowScan) s += Tagged("R", w.value) + " ";
      continue;
    }
    if (w.index == 0 && w.component == 0) pass_writes = 0;
    if (++pass_writes == 768) s += "P? ";
    if (w.index == 63 && w.component == 0) {
      int level = 0;
      while (63 * level / 15 != w.value) ++level;
      s += Tagged("L", level) + " ";
    }
  }
  // A complete pass shows as its level; a partial one keeps only "L".
  for (auto& s : frames) {
    for (size_t at; (at = s.find("L")) != std::string::npos;) {
      size_t end = s.find(' ', at);
      size_t done = s.find("P? ", end);
      std::string level = s.substr(at + 1, end - at - 1);
      if (done != std::string::npos) s.replace(done, 3, "");
      s.replace(at, end - at, (done != std::string::npos ? "P" : "partial") + level);
    }
    if (!s.empty()) s.pop_back();
  }
  return frames;
}

std::vector<std::string> ExpectedOpen(int brightness) {
  std::vector<std::string> frames;
  for (int step = 1; step <= 15; ++step) {
    std::string s = Tagged("M", step);
    if (step <= brightness) s += Tagged(" P", step);
    frames.push_back(s);
  }
  frames.push_back(Tagged("M15 P", brightness));
  return frames;
}

std::vector<std::string> ExpectedClose(int brightness) {
  std::vector<std::string> frames;
  for (int step = 15; step >= 1; --step) {
    std::string s = step <= brightness ? Tagged("P", step) + " " : "";
    frames.push_back(s + "M" + std::to_string(step));
  }
  frames.front() = "R160 " + frames.front();  // Preset Row Scan A7h with bits 0-4 cleared
  return frames;
}

TEST(Transitions, WriteTheRowHeightsAndLevelsFrameByFrame) {
  for (int brightness : {15, 7, 0}) {
    SCOPED_TRACE(brightness);
    sg::Machine m({.ems_pages = 0});
    std::vector<sg::VgaWrite> open_log, close_log;
    uint8_t preset_after = 0, msl_after_close = 0, msl_after_open = 0;
    m.Run([&] {
      OutPortB(kDacWriteIndex, 63);
      for (int i = 0; i < 3; ++i) OutPortB(kDacData, 63);
      SavePalette();
      Brightness = uint8_t(brightness);
      WriteCrtc(kPresetRowScan, 0xA7);
      m.vga().SetWriteLog(true);
      CloseTransition();
      close_log = m.vga().write_log();
      preset_after = ReadCrtc(kPresetRowScan);
      msl_after_close = ReadCrtc(kMaximumScanLine);
      m.vga().ClearWriteLog();
      OpenTransition();
      open_log = m.vga().write_log();
      msl_after_open = ReadCrtc(kMaximumScanLine);
    });
    EXPECT_EQ(Steps(close_log), ExpectedClose(brightness));
    EXPECT_EQ(Steps(open_log), ExpectedOpen(brightness));
    EXPECT_EQ(preset_after, 0xA0);
    EXPECT_EQ(msl_after_close, 0x01);
    EXPECT_EQ(msl_after_open, 0x0F);
  }
}

TEST(Transitions, RowsShowTheHeightOfEachStep) {
  // The frame after each open step shows rows step + 1 scan lines high.
  struct Recorder : sg::MachineObserver {
    std::vector<int> heights;
    void OnFrame(sg::Machine& m, int64_t) override {
      heights.push_back(m.vga().latched_maximum_scan_line() + 1);
    }
  } recorder;
  sg::Machine m({.ems_pages = 0});
  m.Run([&] {
    SavePalette();
    Brightness = 15;
    WaitVerticalRetrace();
    m.SetObserver(&recorder);
    OpenTransition();
    WaitVerticalRetrace();
    WaitVerticalRetrace();
    m.SetObserver(nullptr);
  });
  // Each step's height is written during a retrace and shows in the frame
  // that follows it; the last stays.
  std::vector<int> want;
  for (int h = 2; h <= 16; ++h) want.push_back(h);
  want.push_back(16);
  want.push_back(16);
  EXPECT_EQ(recorder.heights, want);
}

TEST(Screen, ClearDisplayClearsBothHalvesAndSaveRestoreTheFirst8000Bytes) {
  sg::Machine m({.ems_pages = 0});
  auto text = [&](uint32_t off) { return m.memory().Read8(0xB8000 + off); };
  bool cleared = true;
  uint8_t past_halves = 0;
  m.Run([&] {
    for (uint16_t i = 0; i < 0x8000; ++i) PokeB(0xB800, i, uint8_t(i * 5 + 1));
    SaveScreen();
    ClearDisplay();
    for (uint32_t i = 0; i < 32000; ++i) cleared &= text(i) == 0;
    past_halves = text(32000);
    PokeB(0xB800, 9000, 0xAB);
    RestoreScreen();
  });
  EXPECT_TRUE(cleared);
  EXPECT_EQ(past_halves, uint8_t(32000 * 5 + 1));
  bool restored = true;
  for (uint32_t i = 0; i < 8000; ++i) restored &= text(i) == uint8_t(i * 5 + 1);
  EXPECT_TRUE(restored);
  EXPECT_EQ(text(8000), 0);  // beyond the saved bytes: left as it was
  EXPECT_EQ(text(9000), 0xAB);
}

}  // namespace
