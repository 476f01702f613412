// The window's own scaling: one frame into 32-bit pixels at each whole
// scale, every row changed (as while scrolling); and filled, at the size a
// screen's width gives the picture.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "sg/window/fill_scaler.h"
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

// A picture of the art's kind (cells of colour, and dithered shades)
// scrolled a scan line a frame.
void BM_FillFrame(benchmark::State& state) {
  const int width = int(state.range(0)), height = width * sg::Frame::kHeight / sg::Frame::kWidth;
  sg::Frame frame;
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
    const std::size_t x = i % 720, y = i / 720;
    frame.pixels[i] = y % 16 < 8 ? uint8_t((x / 9 + y / 16) % 16) : uint8_t((x + y) % 2 ? 8 : 1);
  }
  for (std::size_t i = 0; i < frame.dac.size(); ++i) frame.dac[i] = uint8_t(i * 7 % 64);
  std::vector<uint32_t> out(std::size_t(width) * std::size_t(height));
  sg::FillScaler scaler;
  // Scrolling: each frame a scan line further down the picture.
  std::vector<uint8_t> picture(frame.pixels.size() * 2);
  for (std::size_t i = 0; i < picture.size(); ++i)
    picture[i] = frame.pixels[i % frame.pixels.size()];
  std::size_t line = 0;
  for (auto _ : state) {
    line = (line + 1) % sg::Frame::kHeight;
    std::copy_n(picture.begin() + long(line * 720), frame.pixels.size(), frame.pixels.begin());
    scaler.Draw(frame, width, height, {}, reinterpret_cast<uint8_t*>(out.data()),
                std::size_t(width) * 4);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()) * 4);
}
BENCHMARK(BM_FillFrame)->Arg(1366)->Arg(1920)->Arg(3840)->Unit(benchmark::kMicrosecond);

// The same picture at rest while its colours fade, a step a frame: every row
// drawn anew, at the same size.
void BM_FillFade(benchmark::State& state) {
  const int width = int(state.range(0)), height = width * sg::Frame::kHeight / sg::Frame::kWidth;
  sg::Frame frame;
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
    const std::size_t x = i % 720, y = i / 720;
    frame.pixels[i] = y % 16 < 8 ? uint8_t((x / 9 + y / 16) % 16) : uint8_t((x + y) % 2 ? 8 : 1);
  }
  std::array<uint8_t, 768> dac;
  for (std::size_t i = 0; i < dac.size(); ++i) dac[i] = uint8_t(i * 7 % 64);
  std::vector<uint32_t> out(std::size_t(width) * std::size_t(height));
  sg::FillScaler scaler;
  int step = 0;
  for (auto _ : state) {
    step = (step + 1) % 64;
    for (std::size_t i = 0; i < dac.size(); ++i) frame.dac[i] = uint8_t(dac[i] * step / 63);
    scaler.Draw(frame, width, height, {}, reinterpret_cast<uint8_t*>(out.data()),
                std::size_t(width) * 4);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()) * 4);
}
BENCHMARK(BM_FillFade)->Arg(1366)->Arg(1920)->Arg(3840)->Unit(benchmark::kMicrosecond);

}  // namespace
