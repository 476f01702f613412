// A thumbnail of a first screen, as sg-render --thumbnail makes one for each
// picture: the scaling, and the scaling with its PNG written.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "output/png_image.h"
#include "output/thumbnail.h"

namespace {

// 25 text rows of every character in every attribute.
std::vector<uint8_t> Screen() {
  std::vector<uint8_t> rows(25 * 160);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 7 + i / 160);
  return rows;
}

void BM_Thumbnail(benchmark::State& state) {
  const std::vector<uint8_t> rows = Screen();
  for (auto _ : state) {
    sg::RgbImage image = sg::Thumbnail(rows, int(state.range(0)), {});
    benchmark::DoNotOptimize(image.pixels.data());
  }
}
BENCHMARK(BM_Thumbnail)->Arg(80)->Arg(160)->Arg(320)->Unit(benchmark::kMicrosecond);

void BM_ThumbnailPng(benchmark::State& state) {
  const std::vector<uint8_t> rows = Screen();
  char dir[] = "/tmp/sg-thumb-bench-XXXXXX";
  const std::filesystem::path path = std::filesystem::path(::mkdtemp(dir)) / "t.png";
  for (auto _ : state)
    benchmark::DoNotOptimize(sg::WritePng(path, sg::Thumbnail(rows, int(state.range(0)), {})));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ThumbnailPng)->Arg(160)->Unit(benchmark::kMicrosecond);

}  // namespace
