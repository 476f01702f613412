// Naming a folder for DOS: every host name that is not 8.3 gets a ~N alias.
// Folders of N long names that share their first six characters (the worst
// case for aliases: all of them count up one prefix), and of N short names.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "dos/dos_names.h"

namespace {

namespace fs = std::filesystem;

// One folder for each kind and size, made once and removed at the end.
class Folders {
 public:
  ~Folders() {
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }
  const fs::path& Of(bool long_names, int64_t count) {
    if (root_.empty()) {
      char pattern[] = "/tmp/sg-alias-bench-XXXXXX";
      root_ = ::mkdtemp(pattern);
    }
    fs::path& dir = made_[{long_names, count}];
    if (!dir.empty()) return dir;
    dir = root_ / ((long_names ? "long" : "short") + std::to_string(count));
    fs::create_directories(dir);
    char name[64];
    for (int64_t i = 0; i < count; ++i) {
      if (long_names)
        std::snprintf(name, sizeof name, "abcdefgh_%07lld.ans", static_cast<long long>(i));
      else
        std::snprintf(name, sizeof name, "%08llX.ANS", static_cast<unsigned long long>(i));
      std::ofstream(dir / name) << "x";
    }
    return dir;
  }

 private:
  fs::path root_;
  std::map<std::pair<bool, int64_t>, fs::path> made_;
};
Folders folders;

// The folder listed and named afresh, as DOS does at its first search there.
void BM_ListFolder(benchmark::State& state, bool long_names) {
  const fs::path& dir = folders.Of(long_names, state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(sg::dos_names::List(dir).size());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK_CAPTURE(BM_ListFolder, LongNames, true)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(70000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ListFolder, ShortNames, false)
    ->Arg(70000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
