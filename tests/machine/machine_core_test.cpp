#include <gtest/gtest.h>

#include "machine.h"
#include "video_timing.h"

namespace sg {
namespace {

TEST(VideoTiming, FramesRunAt70086HzWithA64MicrosecondRetrace) {
  EXPECT_EQ(timing::FrameStart(70086), 1'000'000'000'000);  // 1000 s
  for (int64_t k : {0, 1, 69, 70085, 1'000'000}) {
    SCOPED_TRACE(k);
    int64_t rs = timing::RetraceStart(k);
    EXPECT_FALSE(timing::InRetrace(rs - 1));
    EXPECT_TRUE(timing::InRetrace(rs));
    EXPECT_TRUE(timing::InRetrace(timing::FrameStart(k + 1) - 1));
    EXPECT_FALSE(timing::InRetrace(timing::FrameStart(k + 1)));
    EXPECT_EQ(timing::NextEdge(rs - 1), rs);
    EXPECT_EQ(timing::NextEdge(rs), timing::FrameStart(k + 1));
  }
}

TEST(Machine, ProgramStateIsZeroAtEveryRun) {
  static int probe SG_STATE;
  Machine m;
  EXPECT_EQ(m.Run([] { probe = 7; }), 0);
  int seen = -1;
  m.Run([&] { seen = probe; });
  EXPECT_EQ(seen, 0);
}

TEST(Machine, VectorWithoutRoutineIsAFault) {
  Machine m({.ems_pages = 0});
  int code = m.Run([] {
    Regs r{};
    Intr(0x67, r);
  });
  EXPECT_EQ(code, Machine::kFaultExitCode);
  EXPECT_NE(m.fault().find("67h"), std::string::npos);
}

}  // namespace
}  // namespace sg
