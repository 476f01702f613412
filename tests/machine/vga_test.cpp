#include <gtest/gtest.h>

#include <array>
#include <utility>

#include "machine.h"
#include "pc/video_timing.h"

namespace sg {
namespace {

// A machine bound for the boundary, driven by port accesses as a program
// would make them.
struct BoundMachine {
  Machine m{{.ems_pages = 0}};
  BoundMachine() { m.Bind(); }
};

TEST(VgaDac, IndexesAdvanceAfterEveryThirdComponent) {
  BoundMachine b;
  OutPortB(0x3C8, 0xFF);
  const uint8_t written[] = {1, 2, 3, 0x40 | 4, 0xFF, 6, 7};
  for (uint8_t v : written) OutPortB(0x3C9, v);
  auto& rgb = b.m.vga().dac().entries();
  // Entry 255, then the index wraps to 0; writes keep six bits.
  EXPECT_EQ((std::array<uint8_t, 3>{rgb[765], rgb[766], rgb[767]}),
            (std::array<uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ((std::array<uint8_t, 3>{rgb[0], rgb[1], rgb[2]}), (std::array<uint8_t, 3>{4, 0x3F, 6}));
  EXPECT_EQ(rgb[3], 7);
  EXPECT_EQ(InPortB(0x3C8), 1);  // the write index moved on to entry 1
  EXPECT_EQ(InPortB(0x3C7), 0x00);

  OutPortB(0x3C7, 0xFF);
  EXPECT_EQ(InPortB(0x3C7), 0x03);
  uint8_t read[7];
  for (uint8_t& v : read) v = InPortB(0x3C9);
  EXPECT_EQ((std::array<uint8_t, 7>{read[0], read[1], read[2], read[3], read[4], read[5], read[6]}),
            (std::array<uint8_t, 7>{1, 2, 3, 4, 0x3F, 6, 7}));

  // Setting an index starts again at red.
  OutPortB(0x3C7, 0);
  InPortB(0x3C9);
  OutPortB(0x3C7, 1);
  EXPECT_EQ(InPortB(0x3C9), 7);
}

TEST(VgaCrtc, RegistersReadBackThroughIndexAndData) {
  BoundMachine b;
  OutPortW(0x3D4, 0x2A0C);  // index from the low byte, register from the high
  OutPortB(0x3D4, 0x0D);
  OutPortB(0x3D5, 0x40);
  OutPortB(0x3D4, 0x0C);
  EXPECT_EQ(InPortB(0x3D5), 0x2A);
  EXPECT_EQ(InPortB(0x3D4), 0x0C);
  EXPECT_EQ(b.m.vga().crtc().start_address(), 0x2A40);
  OutPortB(0x3D4, 0x0A);
  OutPortB(0x3D5, 0x2D);
  EXPECT_TRUE(b.m.vga().crtc().cursor_disabled());
  EXPECT_EQ(b.m.vga().crtc().cursor_start(), 0x0D);
}

TEST(VgaAttribute, Mode3PaletteAndFlipFlopResetByInputStatus) {
  BoundMachine b;
  const Vga& vga = b.m.vga();
  const uint8_t want[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  for (int c = 0; c < 16; ++c) EXPECT_EQ(vga.attribute().DacIndex(c), want[c]) << c;
  // The sixteen colours of the PC through that mapping.
  struct Rgb {
    int colour;
    uint8_t r, g, b;
  };
  const Rgb colours[] = {{0, 0, 0, 0},    {1, 0, 0, 42},    {6, 42, 21, 0},  {7, 42, 42, 42},
                         {8, 21, 21, 21}, {14, 63, 63, 21}, {15, 63, 63, 63}};
  for (const auto& c : colours) {
    SCOPED_TRACE(c.colour);
    const uint8_t* e = &vga.dac().entries()[vga.attribute().DacIndex(c.colour) * 3];
    EXPECT_EQ(e[0], c.r);
    EXPECT_EQ(e[1], c.g);
    EXPECT_EQ(e[2], c.b);
  }

  OutPortB(0x3C0, 0x06);  // index, with the flip-flop at index
  InPortB(0x3DA);         // back to index
  OutPortB(0x3C0, 0x01);
  OutPortB(0x3C0, 0x3F);  // register 1 now shows entry 3Fh
  EXPECT_EQ(vga.attribute().DacIndex(1), 0x3F);
  EXPECT_EQ(vga.attribute().DacIndex(6), 20);
  OutPortB(0x3C0, 0x21);
  EXPECT_EQ(InPortB(0x3C1), 0x3F);
}

// The colour select register gives the DAC index its top bits: bits 3-2 as
// bits 7-6, and with mode control bit 7 set bits 1-0 as bits 5-4 as well, in
// place of the palette register's.
TEST(VgaAttribute, ColourSelectGivesTheTopBitsOfTheDacIndex) {
  struct Case {
    uint8_t mode_control, colour_select;
    uint8_t want[3];  // DAC index of colours 1, 6 and 15 (palette 01h, 14h, 3Fh)
  };
  const Case kCases[] = {
      {0x0C, 0x00, {0x01, 0x14, 0x3F}}, {0x0C, 0x04, {0x41, 0x54, 0x7F}},
      {0x0C, 0x0C, {0xC1, 0xD4, 0xFF}}, {0x0C, 0x03, {0x01, 0x14, 0x3F}},
      {0x8C, 0x05, {0x51, 0x54, 0x5F}}, {0x8C, 0x0A, {0xA1, 0xA4, 0xAF}},
      {0x8C, 0x00, {0x01, 0x04, 0x0F}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << "mode control " << int(c.mode_control)
                                    << ", colour select " << int(c.colour_select));
    BoundMachine b;
    for (auto [index, value] : {std::pair<uint8_t, uint8_t>{0x10, c.mode_control},
                                std::pair<uint8_t, uint8_t>{0x14, c.colour_select}}) {
      InPortB(0x3DA);  // the flip-flop at the index
      OutPortB(0x3C0, uint8_t(0x20 | index));
      OutPortB(0x3C0, value);
    }
    const int colours[] = {1, 6, 15};
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(b.m.vga().attribute().DacIndex(colours[i]), c.want[i]) << "colour " << colours[i];
  }
}

TEST(VgaTiming, InputStatusShowsTheRetraceOfEveryFrame) {
  BoundMachine b;
  for (int64_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    while (InPortB(0x3DA) & 0x08) {
    }
    while (!(InPortB(0x3DA) & 0x08)) {
    }
    int64_t now = b.m.clock().Now();
    EXPECT_GE(now, timing::RetraceStart(k));
    EXPECT_LT(now, timing::RetraceStart(k) + 2 * Machine::kPortCostNs);
    EXPECT_TRUE(b.m.vga().in_retrace());
    EXPECT_EQ(b.m.vga().retraces_begun(), k + 1);
  }
  while (InPortB(0x3DA) & 0x08) {
  }
  EXPECT_GE(b.m.clock().Now(), timing::FrameStart(3));
}

// The start address is taken when a retrace begins; Preset Row Scan and
// Maximum Scan Line when it ends.
TEST(VgaLatching, ValuesTakeEffectPerRetraceEdge) {
  struct Case {
    const char* when;
    bool during_retrace;  // written after the retrace has begun
    bool start_shows;     // in the frame after this retrace
    bool row_values_show;
  };
  const Case cases[] = {
      {"mid-frame", false, true, true},
      {"after the retrace began", true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    Memory memory;
    Vga vga(memory);
    if (c.during_retrace) vga.BeginRetrace();
    vga.Write(0x3D4, 0x0C);
    vga.Write(0x3D5, 0x1F);
    vga.Write(0x3D4, 0x0D);
    vga.Write(0x3D5, 0x40);
    vga.Write(0x3D4, 0x08);
    vga.Write(0x3D5, 0xE5);
    vga.Write(0x3D4, 0x09);
    vga.Write(0x3D5, 0x03);
    EXPECT_EQ(vga.latched_start_address(), 0);
    EXPECT_EQ(vga.latched_preset_row_scan(), 0);
    EXPECT_EQ(vga.latched_maximum_scan_line(), 0x0F);
    if (!c.during_retrace) vga.BeginRetrace();
    EXPECT_EQ(vga.latched_start_address(), c.start_shows ? 0x1F40 : 0);
    EXPECT_EQ(vga.latched_preset_row_scan(), 0);  // not before the retrace ends
    vga.EndRetrace();
    EXPECT_EQ(vga.latched_start_address(), c.start_shows ? 0x1F40 : 0);
    EXPECT_EQ(vga.latched_preset_row_scan(), c.row_values_show ? 5 : 0);
    EXPECT_EQ(vga.latched_maximum_scan_line(), c.row_values_show ? 3 : 0x0F);
    vga.BeginRetrace();  // one frame later the start address shows in any case
    EXPECT_EQ(vga.latched_start_address(), 0x1F40);
  }
}

TEST(VgaWriteLog, RecordsCrtcAndDacWritesWithTheirFrame) {
  BoundMachine b;
  Vga& vga = b.m.vga();
  OutPortW(0x3D4, 0x0509);  // not logged: the log is off
  vga.SetWriteLog(true);
  int64_t f = vga.retraces_begun();
  OutPortW(0x3D4, 0x0709);
  OutPortB(0x3C8, 9);
  OutPortB(0x3C9, 0x41);
  while (!(InPortB(0x3DA) & 0x08)) {
  }
  OutPortB(0x3C9, 2);
  using K = VgaWrite::Kind;
  const std::vector<VgaWrite> want = {
      {f, K::kCrtc, 0x09, 0, 0x07}, {f, K::kDac, 9, 0, 0x01}, {f + 1, K::kDac, 9, 1, 2}};
  EXPECT_EQ(vga.write_log(), want);
}

TEST(VgaMode3, ResetRestoresRegistersAndPalette) {
  Memory memory;
  Vga vga(memory);
  vga.Write(0x3D4, 0x09);
  vga.Write(0x3D5, 0x01);
  vga.Write(0x3C8, 0);
  for (int i = 0; i < 768; ++i) vga.Write(0x3C9, 0);
  vga.Write(0x3C0, 0x06);
  vga.Write(0x3C0, 0x06);
  vga.ResetForMode3();
  EXPECT_EQ(vga.crtc().maximum_scan_line(), 0x0F);
  EXPECT_EQ(vga.crtc().cursor_start(), 0x0D);
  EXPECT_EQ(vga.crtc().cursor_end(), 0x0E);
  EXPECT_EQ(vga.crtc().start_address(), 0);
  EXPECT_EQ(vga.attribute().DacIndex(6), 20);
  EXPECT_EQ(vga.dac().entries()[20 * 3 + 1], 21);
  EXPECT_EQ(vga.dac().entries()[63 * 3 + 2], 63);
}

}  // namespace
}  // namespace sg
