#include "output/frame_mailbox.h"

#include <gtest/gtest.h>

#include "key_script.h"
#include "machine.h"

namespace sg {
namespace {

TEST(FrameMailbox, HoldsOneFrameUntilTaken) {
  FrameMailbox box;
  Frame f, out;
  EXPECT_TRUE(box.Wanted());
  EXPECT_FALSE(box.Take(out));
  f.number = 4;
  f.pixels[7] = 9;
  box.Put(f);
  EXPECT_FALSE(box.Wanted());
  ASSERT_TRUE(box.Take(out));
  EXPECT_EQ(out.number, 4);
  EXPECT_EQ(out.pixels[7], 9);
  EXPECT_EQ(out.pixels.size(), size_t(Frame::kWidth * Frame::kHeight));
  EXPECT_TRUE(box.Wanted());
  EXPECT_FALSE(box.Take(out));
}

// A window that never takes a frame leaves the first one in the box, and a
// script behind the feeder still sees every frame.
TEST(FrameFeeder, ComposesOnlyWhenTheWindowHasTakenTheLastFrame) {
  Machine machine({.ems_pages = 0});
  FrameMailbox box;
  ScriptPlayer player(*ParseKeyScript("20", nullptr), {});
  FrameFeeder feeder(box, &player);
  machine.SetObserver(&feeder);
  Frame taken;
  bool took_at_10 = false;
  int code = machine.Run([&] {
    for (;;) {
      if (machine.frames_displayed() == 10 && !took_at_10) {
        took_at_10 = true;
        ASSERT_TRUE(box.Take(taken));
        EXPECT_EQ(taken.number, 0);
      }
      Regs r{};
      r.ax = 0x1680;
      Intr(0x2F, r);
    }
  });
  EXPECT_EQ(code, ScriptPlayer::kUsedUpExitCode);
  EXPECT_EQ(player.frames_seen(), 20);
  ASSERT_TRUE(box.Take(taken));
  EXPECT_EQ(taken.number, 10);
}

}  // namespace
}  // namespace sg
