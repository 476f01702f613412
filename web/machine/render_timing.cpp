// RenderFile timed inside the browser, as bench/render_bench.cpp times it
// natively: a headless machine with 2048 EMS pages, one file rendered again
// and again. Built into the benchmark's module only, not into the page's.
#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "ansi/ansi.h"
#include "render_file.h"
#include "runtime/dos.h"

extern "C" {

// The median milliseconds of `runs` renderings of directory/name (the
// browser's clock counts in steps of 0.1 ms).
EMSCRIPTEN_KEEPALIVE double sg_web_time_render(const char* directory, const char* name, int runs) {
  std::vector<double> times;
  sg::RenderOneFile({.directory = directory, .name = name}, {.read_wishes = false}, {.body = [&] {
                      for (int i = 0; i < runs; ++i) {
                        auto start = std::chrono::steady_clock::now();
                        RenderFile();
                        FileClose(DocFile);
                        times.push_back(std::chrono::duration<double, std::milli>(
                                            std::chrono::steady_clock::now() - start)
                                            .count());
                      }
                    }});
  if (times.empty()) return -1;
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // extern "C"
