#include "pattern_directory.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "dos/dos_names.h"

namespace sg {

void StartInPatternDirectory(HostOptions& options) {
  if (options.dos_words.empty()) return;
  std::string& pattern = options.dos_words[0];
  std::error_code ec;
  std::filesystem::path dir;
  std::string last;
  if (pattern.find('/') == std::string::npos) {
    // DOS paths ("ART\*.ANS", "C:X.ANS") are the program's to resolve.
    if (pattern.find_first_of("\\:") != std::string::npos) return;
    dir = options.directory.empty() ? std::filesystem::current_path(ec) : options.directory;
    last = pattern;
  } else {
    const std::filesystem::path path(pattern);
    last = path.filename().string();
    dir = std::filesystem::absolute(path.parent_path(), ec);
    if (last.empty() || ec || !std::filesystem::is_directory(dir, ec)) return;
    options.directory = dir;
  }
  // A file reaches the program by the name its DOS lists it under, the
  // alias where the host name does not fit 8.3 (a long name cut to 8.3 would
  // name another file); a wildcard pattern as it is.
  if (!ec && last.find_first_of("*?") == std::string::npos) {
    std::optional<DosEntry> entry = dos_names::Lookup(*options.listings, dir, last);
    if (entry) last = entry->dos_name;
  }
  pattern = last;
}

}  // namespace sg
