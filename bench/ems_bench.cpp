// The EMS map call as rendering makes it: once per cell, almost always for
// the page that is mapped already.
#include <benchmark/benchmark.h>

#include "ems/ems.h"
#include "machine.h"

namespace {

void BM_EmsMapSamePage(benchmark::State& state) {
  sg::Machine m({.ems_pages = 40});
  m.Run([&] {
    EmsAllocate(40);
    for (auto _ : state) {
      EmsMapPage(3, 0);
      PokeW(EmsPageFrame, 0, 0x0741);
    }
  });
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * 2);  // one cell per call
}
BENCHMARK(BM_EmsMapSamePage);

// A bank switch every call: two 16 KB copies.
void BM_EmsMapAlternatingPages(benchmark::State& state) {
  sg::Machine m({.ems_pages = 40});
  m.Run([&] {
    EmsAllocate(40);
    uint16_t page = 0;
    for (auto _ : state) {
      EmsMapPage(page, 0);
      page ^= 1;
    }
  });
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmsMapAlternatingPages);

}  // namespace
