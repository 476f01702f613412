// A thumbnail of a first screen, as sg-render --thumbnail makes one for each
// picture: the scaling, and the scaling with its PNG written.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "corpus_dir.h"
#include "output/png_image.h"
#include "output/thumbnail.h"
#include "render_file.h"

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
  if (::mkdtemp(dir) == nullptr) return state.SkipWithError("no temporary folder");
  const std::filesystem::path path = std::filesystem::path(dir) / "t.png";
  for (auto _ : state)
    benchmark::DoNotOptimize(sg::WritePng(path, sg::Thumbnail(rows, int(state.range(0)), {})));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ThumbnailPng)->Arg(160)->Unit(benchmark::kMicrosecond);

// The first screens of the corpus's first 50 files (by name), as a batch
// makes their thumbnails (drawn: the screen drawn and scaled dot by dot, as
// ScaleDown scales any picture).
void BM_ThumbnailOfCorpus(benchmark::State& state, bool drawn) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(sg::bench::CorpusDir()))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  files.resize(std::min<std::size_t>(files.size(), 50));
  if (files.empty()) return state.SkipWithError("no corpus");
  std::vector<std::vector<uint8_t>> screens;
  for (const auto& file : files) {
    std::vector<uint8_t> rows =
        sg::RenderOneFile({.directory = file.parent_path(), .name = file.filename().string()},
                          {.read_wishes = false})
            .rows;
    rows.resize(std::min<std::size_t>(rows.size(), sg::kScreenRows * 160));
    screens.push_back(std::move(rows));
  }
  const int width = int(state.range(0));
  for (auto _ : state)
    for (const auto& rows : screens) {
      if (drawn) {
        const sg::IndexedImage screen = sg::RenderTextRows(rows);
        const int height = int(std::lround(width * 400.0 / 720 * double(screen.height) / 400));
        benchmark::DoNotOptimize(sg::ScaleDown(screen, width, height).pixels.data());
      } else {
        benchmark::DoNotOptimize(sg::Thumbnail(rows, width, {}).pixels.data());
      }
    }
  state.SetItemsProcessed(state.iterations() * int64_t(screens.size()));
}
BENCHMARK_CAPTURE(BM_ThumbnailOfCorpus, Cells, false)->Arg(160)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ThumbnailOfCorpus, Drawn, true)->Arg(160)->Unit(benchmark::kMillisecond);

}  // namespace
