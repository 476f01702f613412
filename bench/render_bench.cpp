// RenderFile over the large files of the corpus: bytes of art interpreted per
// second, with the one EMS manager call per cell that the store makes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ansi/ansi.h"
#include "corpus_dir.h"
#include "document/document.h"
#include "machine.h"
#include "render_file.h"
#include "runtime/dos.h"

namespace {

namespace fs = std::filesystem;

// real_time: the window's real clock, else the headless machine's virtual one.
void BM_RenderFile(benchmark::State& state, const fs::path& file, bool real_time) {
  int64_t bytes = int64_t(fs::file_size(file));
  int32_t rows = 0;
  sg::RenderOneFile({.directory = file.parent_path(), .name = file.filename().string()},
                    {.real_time = real_time, .read_wishes = false}, {.body = [&] {
                      for (auto _ : state) {
                        RenderFile();
                        FileClose(DocFile);
                      }
                      rows = MaxLine;
                    }});
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["rows"] = double(rows);
}

// One open and close of the file by the name given, as RenderFile and the
// status row each make: for a name that is not 8.3, the directory's aliases.
void BM_OpenFile(benchmark::State& state, const fs::path& file) {
  sg::Machine machine({.ems_pages = 0, .directory = file.parent_path()});
  const std::string name = file.filename().string();
  machine.Run([&] {
    DosFile f = {};
    for (auto _ : state) {
      if (FileOpen(f, name.c_str()) != 0) {
        state.SkipWithError("cannot open");
        break;
      }
      FileClose(f);
    }
  });
}

const char* const kLargeFiles[] = {"JD-CH01.ANS", "hell01.ans", "dos_1.ans", "zv-tutorial.ans"};

using sg::bench::CorpusDir;

int RegisterCorpus() {
  for (const char* name : kLargeFiles) {
    fs::path file = CorpusDir() / name;
    if (!fs::is_regular_file(file)) continue;  // no corpus here: nothing to measure
    for (bool real_time : {false, true})
      benchmark::RegisterBenchmark(
          ("RenderFile/" + std::string(name) + (real_time ? "/real_clock" : "")).c_str(),
          [file, real_time](benchmark::State& s) { BM_RenderFile(s, file, real_time); })
          ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("OpenFile/" + std::string(name)).c_str(),
                                 [file](benchmark::State& s) { BM_OpenFile(s, file); })
        ->Unit(benchmark::kMicrosecond);
  }
  return 0;
}
const int kRegistered = RegisterCorpus();

}  // namespace
