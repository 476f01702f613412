// The window's own scaling: one frame into 32-bit pixels at each whole
// scale, every row changed (as while scrolling).
#include <benchmark/benchmark.h>

#include <vector>

#include "sg/window/frame_scaler.h"

namespace {

void BM_ScaleFrame(benchmark::State& state) {
  const int scale = int(state.range(0));
  const int width = sg::Frame::kWidth * scale, height = sg::Frame::kHeight * scale;
  sg::Frame frame;
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = uint8_t(i * 7 + i / 720);
  std::array<uint32_t, 256> colour;
  for (uint32_t i = 0; i < 256; ++i) colour[i] = i * 0x010305u;
  std::vector<uint32_t> out(std::size_t(width) * std::size_t(height));
  sg::FrameScaler scaler;
  for (auto _ : state) {
    scaler.Draw(frame, colour, scale, height, width, height, reinterpret_cast<uint8_t*>(out.data()),
                std::size_t(width) * 4);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()) * 4);
}
BENCHMARK(BM_ScaleFrame)->DenseRange(1, 4)->Unit(benchmark::kMicrosecond);

}  // namespace
