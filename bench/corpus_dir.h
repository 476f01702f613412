// Where the benchmarks find the corpus of real art.
#pragma once

#include <cstdlib>
#include <filesystem>

namespace sg::bench {

// The corpus of the build, or the one the environment names (SG_CORPUS_DIR).
inline std::filesystem::path CorpusDir() {
  const char* dir = std::getenv("SG_CORPUS_DIR");
  return dir != nullptr && *dir != 0 ? std::filesystem::path(dir)
                                     : std::filesystem::path(SG_CORPUS_DIR);
}

}  // namespace sg::bench
