// Naming a folder for DOS: every host name that is not 8.3 gets a ~N alias.
// Folders of N long names that share their first six characters (the worst
// case for aliases: all of them count up one prefix), of N short names, and
// of N long names each of a basis of its own (as "00042-name.ans").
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
  enum Kind { kShort, kOnePrefix, kOwnBases };
  const fs::path& Of(Kind kind, int64_t count) {
    if (root_.empty()) {
      char pattern[] = "/tmp/sg-alias-bench-XXXXXX";
      root_ = ::mkdtemp(pattern);
    }
    fs::path& dir = made_[{kind, count}];
    if (!dir.empty()) return dir;
    dir = root_ / (std::to_string(kind) + "-" + std::to_string(count));
    fs::create_directories(dir);
    for (int64_t i = 0; i < count; ++i) std::ofstream(dir / NameOf(kind, i)) << "x";
    return dir;
  }
  static std::string NameOf(Kind kind, int64_t i) {
    char name[64];
    const auto n = static_cast<long long>(i);
    if (kind == kShort)
      std::snprintf(name, sizeof name, "%08llX.ANS", n);
    else if (kind == kOnePrefix)
      std::snprintf(name, sizeof name, "abcdefgh_%07lld.ans", n);
    else
      std::snprintf(name, sizeof name, "%05lld-long name.ans", n);
    return name;
  }

 private:
  fs::path root_;
  std::map<std::pair<Kind, int64_t>, fs::path> made_;
};
Folders folders;

// The folder listed and named afresh, as DOS does at its first search there.
void BM_ListFolder(benchmark::State& state, Folders::Kind kind) {
  const fs::path& dir = folders.Of(kind, state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(sg::dos_names::List(dir).size());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK_CAPTURE(BM_ListFolder, LongNames, Folders::kOnePrefix)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(70000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ListFolder, ShortNames, Folders::kShort)
    ->Arg(70000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One long name of the folder looked up by a DOS of its own, as a single
// run of one file does: the folder's names read, and the names of the
// file's alias basis named (here all of them for one prefix).
void BM_LookupOneName(benchmark::State& state, Folders::Kind kind) {
  const fs::path& dir = folders.Of(kind, state.range(0));
  const std::string name = Folders::NameOf(kind, state.range(0) / 2);
  for (auto _ : state) {
    sg::dos_names::Listings listings;
    benchmark::DoNotOptimize(sg::dos_names::Lookup(listings, dir, name));
  }
}
BENCHMARK_CAPTURE(BM_LookupOneName, OwnBases, Folders::kOwnBases)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_LookupOneName, OnePrefix, Folders::kOnePrefix)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
