#include "pattern_directory.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "dos_names.h"

namespace sg {

void StartInPatternDirectory(HostOptions& options) {
  if (options.dos_words.empty()) return;
  std::string& pattern = options.dos_words[0];
  // Bare names and DOS paths ("ART\*.ANS") are the program's to resolve.
  if (pattern.find('/') == std::string::npos) return;
  const std::filesystem::path path(pattern);
  std::string last = path.filename().string();
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::absolute(path.parent_path(), ec);
  if (last.empty() || ec || !std::filesystem::is_directory(dir, ec)) return;
  // A file reaches the program by the name its DOS lists it under, the
  // alias where the host name does not fit 8.3; a wildcard pattern as it is.
  if (last.find_first_of("*?") == std::string::npos) {
    std::optional<DosEntry> entry = dos_names::Lookup(dir, last);
    if (entry) last = entry->dos_name;
  }
  options.directory = dir;
  pattern = last;
}

}  // namespace sg
