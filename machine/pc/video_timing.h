// Mode 3 frame timing: 70.086 frames a second; the last ~64 us of every frame
// (two of the 449 lines of 31.778 us) are the vertical retrace.
#pragma once

#include <cstdint>

namespace sg::timing {

constexpr int64_t kRetraceNs = 63'556;

// Frame k occupies [FrameStart(k), FrameStart(k + 1)).
constexpr int64_t FrameStart(int64_t k) {
  return int64_t((__int128(k) * 1'000'000'000'000) / 70'086);
}
constexpr int64_t FrameOf(int64_t t) {
  int64_t k = int64_t((__int128(t) * 70'086) / 1'000'000'000'000);
  while (FrameStart(k + 1) <= t) ++k;
  while (FrameStart(k) > t) --k;
  return k;
}
constexpr int64_t RetraceStart(int64_t k) {
  return FrameStart(k + 1) - kRetraceNs;
}
constexpr bool InRetrace(int64_t t) {
  return t >= RetraceStart(FrameOf(t));
}

// The first retrace edge (start or end) strictly after t.
constexpr int64_t NextEdge(int64_t t) {
  int64_t k = FrameOf(t);
  int64_t rs = RetraceStart(k);
  return t < rs ? rs : FrameStart(k + 1);
}

}  // namespace sg::timing
