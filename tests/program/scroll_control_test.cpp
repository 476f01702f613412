#include "input/scroll_control.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "display/scroller.h"
#include "display/transitions.h"
#include "display/vga.h"
#include "driver/driver.h"
#include "ems/ems.h"
#include "input/key_state.h"
#include "machine.h"

namespace {

constexpr uint16_t kPages = 40;

// One pass of PollScrollKeys as the hardware and the scroll state saw it.
struct PassSeen {
  uint16_t speed_before;
  int32_t pos;
  uint16_t speed;
  int64_t frames;  // retrace waits: one for every call of ScrollTo
};

struct Viewer {
  sg::Machine m{{.ems_pages = kPages}};

  // Runs body on a picture shown from its top, with the scroll state given.
  template <typename Body>
  void Run(Body body) {
    m.Run([&] {
      EmsAllocate(kPages);
      CurrentBlock = 0;
      ActiveHalf = 0;
      MaxScroll = 100000;
      body();
    });
  }

  PassSeen Pass() {
    PassSeen seen{ScrollSpeed, 0, 0, m.frames_displayed()};
    PollScrollKeys();
    seen.pos = ScrollPos;
    seen.speed = ScrollSpeed;
    seen.frames = m.frames_displayed() - seen.frames;
    return seen;
  }
};

// A contact with the machine, at which pending key interrupts are taken.
void Settle() {
  OutPortB(0x80, 0);
}

void Hold(std::initializer_list<uint8_t> keys) {
  for (int i = 0; i < 128; ++i) KeyDown[i] = 0;
  for (uint8_t k : keys) KeyDown[k] = 1;
}

struct TableRow {
  int pass;
  uint16_t speed_before;
  int32_t pos;
  uint16_t speed;
};

TEST(PollScrollKeys, DownHeldFromRestThenReleasedGlidesTo640) {
  Viewer v;
  v.Run([&] {
    Hold({kKeyDown});
    std::vector<PassSeen> held;
    for (int i = 0; i < 90; ++i) held.push_back(v.Pass());

    const TableRow kHeld[] = {
        {1, 0, 0, 1},     {2, 1, 0, 2},      {8, 7, 0, 8},      {9, 8, 1, 9},      {16, 15, 8, 16},
        {17, 16, 10, 17}, {80, 79, 360, 80}, {81, 80, 370, 80}, {90, 80, 460, 80},
    };
    for (const TableRow& row : kHeld) {
      SCOPED_TRACE(row.pass);
      const PassSeen& seen = held[row.pass - 1];
      EXPECT_EQ(seen.speed_before, row.speed_before);
      EXPECT_EQ(seen.pos, row.pos);
      EXPECT_EQ(seen.speed, row.speed);
    }
    for (const PassSeen& seen : held) EXPECT_EQ(seen.frames, 1);
    EXPECT_EQ(ScrollDir, 2);

    Hold({});
    int32_t pos = ScrollPos;
    for (int i = 1; i <= 36; ++i) {
      SCOPED_TRACE(i);
      PassSeen seen = v.Pass();
      uint16_t speed = uint16_t(80 - 2 * i);
      EXPECT_EQ(seen.speed, speed);
      EXPECT_EQ(seen.pos - pos, speed >> 3);
      EXPECT_EQ(seen.frames, 1);
      pos = seen.pos;
    }
    EXPECT_EQ(ScrollPos, 640);
    for (int i = 0; i < 4; ++i) {
      PassSeen seen = v.Pass();
      EXPECT_EQ(seen.pos, 640);
      EXPECT_EQ(seen.speed, 8);
      EXPECT_EQ(seen.frames, 0);  // nothing moves: ScrollTo is not called
    }
  });
}

TEST(PollScrollKeys, PageDownReaches160After40PassesAndGlides760ScanLines) {
  Viewer v;
  v.Run([&] {
    Hold({kKeyPageDown});
    std::vector<PassSeen> held;
    for (int i = 0; i < 42; ++i) held.push_back(v.Pass());
    EXPECT_EQ(held[0].pos, 0);
    EXPECT_EQ(held[1].pos, 0);
    EXPECT_EQ(held[2].pos, 1);
    EXPECT_EQ(held[39].speed, 160);
    EXPECT_EQ(held[39].pos, 380);
    EXPECT_EQ(held[40].pos, 400);
    EXPECT_EQ(held[41].pos, 420);
    EXPECT_EQ(held[41].speed, 160);

    Hold({});
    int32_t start = ScrollPos;
    int glides = 0;
    while (v.Pass().frames == 1) ++glides;
    EXPECT_EQ(glides, 76);
    EXPECT_EQ(ScrollPos - start, 760);
    EXPECT_EQ(ScrollSpeed, 8);
  });
}

// The scroll state before, the keys held for a number of passes, and what
// they leave.
struct EdgeCase {
  const char* name;
  int32_t pos, max;
  uint16_t speed;
  uint8_t dir;
  std::vector<uint8_t> keys;
  int passes;
  int32_t want_pos;
  uint16_t want_speed;
  uint8_t want_dir;
  int64_t want_frames;
};

const EdgeCase kEdges[] = {
    {"glide from 9 moves once and stops", 100, 1000, 9, 2, {}, 3, 101, 8, 2, 1},
    {"glide from 11 moves twice", 100, 1000, 11, 2, {}, 3, 102, 8, 2, 2},
    {"upward glide", 100, 1000, 20, 1, {}, 10, 100 - 2 - 2 - 1 - 1 - 1 - 1, 8, 1, 6},
    {"no glide at speed 8", 100, 1000, 8, 2, {}, 5, 100, 8, 2, 0},
    {"no glide below speed 8", 100, 1000, 5, 1, {}, 5, 100, 5, 1, 0},
    {"up at 0 still accelerates", 0, 1000, 0, 0, {kKeyUp}, 12, 0, 12, 1, 12},
    {"up at speed 80 going down", 500, 1000, 80, 2, {kKeyUp}, 1, 490, 80, 1, 1},
    {"up and down: only up", 500, 1000, 80, 2, {kKeyUp, kKeyDown}, 1, 490, 80, 1, 1},
    {"page up and down: only page up", 500, 1000, 40, 2, {kKeyPageUp, kKeyDown}, 1, 495, 44, 1, 1},
    {"up beats page up", 500, 1000, 40, 2, {kKeyUp, kKeyPageUp}, 1, 495, 41, 1, 1},
    {"down and page down: two moves", 500, 1000, 40, 1, {kKeyDown, kKeyPageDown}, 1, 510, 45, 2, 2},
    {"arrow above its limit keeps the speed", 500, 1000, 160, 2, {kKeyDown}, 2, 540, 160, 2, 2},
    {"page key from 158 ends at 162", 0, 100000, 158, 2, {kKeyPageDown}, 2, 19 + 20, 162, 2, 2},
    {"down stops at MaxScroll", 995, 1000, 80, 2, {kKeyDown}, 2, 1000, 80, 2, 2},
    {"MaxScroll 0: down stays at 0", 0, 0, 80, 2, {kKeyDown}, 3, 0, 80, 2, 3},
    {"MaxScroll 0: downward glide stays at 0", 0, 0, 40, 2, {}, 3, 0, 34, 2, 3},
    {"up stops at 0", 5, 1000, 80, 1, {kKeyUp}, 1, 0, 80, 1, 1},
};

TEST(PollScrollKeys, EdgesOfTheKeyOrderAndTheSpeedRules) {
  for (const EdgeCase& c : kEdges) {
    SCOPED_TRACE(c.name);
    Viewer v;
    v.Run([&] {
      ScrollPos = c.pos;
      MaxScroll = c.max;
      ScrollSpeed = c.speed;
      ScrollDir = c.dir;
      for (int i = 0; i < 128; ++i) KeyDown[i] = 0;
      for (uint8_t k : c.keys) KeyDown[k] = 1;
      int64_t frames = 0;
      for (int i = 0; i < c.passes; ++i) frames += v.Pass().frames;
      EXPECT_EQ(ScrollPos, c.want_pos);
      EXPECT_EQ(ScrollSpeed, c.want_speed);
      EXPECT_EQ(ScrollDir, c.want_dir);
      EXPECT_EQ(frames, c.want_frames);
    });
  }
}

// The DAC entry that a palette write would change first.
uint32_t DacEntry(uint8_t i) {
  OutPortB(kDacReadIndex, i);
  uint32_t r = InPortB(kDacData), g = InPortB(kDacData), b = InPortB(kDacData);
  return (r << 16) | (g << 8) | b;
}

// Presses a key through the keyboard and lets it go at a given frame, with
// the program's own keyboard routine installed.
struct KeyPress : sg::MachineObserver {
  sg::Key key;
  int64_t release_at;
  int64_t released_at = -1;
  void OnFrame(sg::Machine& m, int64_t number) override {
    if (number == release_at) {
      m.keyboard().Release(key, m.clock().Now());
      released_at = number;
    }
  }
};

struct BrightnessCase {
  const char* name;
  uint8_t key;
  uint8_t from, want;
  std::vector<uint8_t> also_held;
};

const BrightnessCase kBrightness[] = {
    {"plus", kKeyPadPlus, 7, 8, {}},
    {"minus", kKeyPadMinus, 7, 6, {}},
    {"plus with down held", kKeyPadPlus, 0, 1, {kKeyDown}},
};

TEST(PollScrollKeys, ABrightnessKeyStepsOncePerPressHoweverLongItIsHeld) {
  for (const BrightnessCase& c : kBrightness) {
    SCOPED_TRACE(c.name);
    Viewer v;
    KeyPress press;
    press.key = {c.key, false};
    v.m.SetObserver(&press);
    v.Run([&] {
      SavePalette();
      Brightness = c.from;
      InstallKeyHandler();
      for (uint8_t k : c.also_held) v.m.keyboard().Press({k, false}, v.m.clock().Now());
      v.m.keyboard().Press(press.key, v.m.clock().Now());
      Settle();
      uint32_t eois = v.m.pic().eoi_count();
      press.release_at = v.m.frames_displayed() + 140;  // 2 s: typematic repeats arrive
      PollScrollKeys();
      // The wait ended only once the routine had cleared the entry.
      EXPECT_EQ(press.released_at, press.release_at);
      EXPECT_GE(v.m.frames_displayed(), press.release_at);
      EXPECT_EQ(KeyDown[c.key], 0);
      EXPECT_GT(v.m.pic().eoi_count() - eois, 10u);
      EXPECT_EQ(Brightness, c.want);
      // The palette shows the new level: entry 7 is light grey (42, 42, 42).
      uint32_t grey = (42u * c.want) / 15;
      EXPECT_EQ(DacEntry(7), (grey << 16) | (grey << 8) | grey);
      RemoveKeyHandler();
    });
  }
}

struct IdleBrightnessCase {
  const char* name;
  uint8_t from;
  std::vector<uint8_t> keys;
};

const IdleBrightnessCase kNoStep[] = {
    {"plus at 15", 15, {kKeyPadPlus}},
    {"minus at 0", 0, {kKeyPadMinus}},
    {"plus while up is held", 7, {kKeyPadPlus, kKeyUp}},
    {"plus while page up is held", 7, {kKeyPadPlus, kKeyPageUp}},
};

TEST(PollScrollKeys, ABrightnessKeyAtItsLimitOrBehindAnUpKeyDoesNothing) {
  for (const IdleBrightnessCase& c : kNoStep) {
    SCOPED_TRACE(c.name);
    Viewer v;
    v.Run([&] {
      // SavedPalette stays black: any palette write would show in the DAC.
      Brightness = c.from;
      uint32_t before = DacEntry(7);
      Hold({});
      for (uint8_t k : c.keys) KeyDown[k] = 1;
      bool scrolls = KeyDown[kKeyUp] || KeyDown[kKeyPageUp];
      PassSeen seen = v.Pass();
      EXPECT_EQ(Brightness, c.from);
      EXPECT_EQ(DacEntry(7), before);
      EXPECT_EQ(seen.frames, scrolls ? 1 : 0);  // no wait of its own
    });
  }
}

}  // namespace
