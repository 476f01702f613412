// Composing a displayed frame, and drawing text rows into a tall picture.
#include <benchmark/benchmark.h>

#include "pc/memory.h"
#include "pc/vga/frame.h"
#include "pc/vga/vga.h"

namespace {

void FillText(sg::Memory& memory) {
  for (uint32_t i = 0; i < sg::Vga::kTextSize; ++i)
    memory.Write8(sg::Vga::kTextBase + i, uint8_t(i * 7 + i / 160));
}

void BM_ComposeFrame(benchmark::State& state) {
  sg::Memory memory;
  FillText(memory);
  sg::Vga vga(memory);
  sg::Frame frame;
  for (auto _ : state) {
    vga.ComposeFrame(frame);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComposeFrame);

void BM_RenderTextRows(benchmark::State& state) {
  sg::Memory memory;
  FillText(memory);
  auto rows = memory.Span(sg::Vga::kTextBase, 100 * 160);
  for (auto _ : state) {
    sg::IndexedImage image = sg::RenderTextRows(rows);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * 100);  // rows
}
BENCHMARK(BM_RenderTextRows);

}  // namespace
