// The GL probe's answers kept between runs, one per display and driver, in
// the user's cache folder ($XDG_CACHE_HOME/scrollglass, else
// ~/.cache/scrollglass). The file is only ever a hint: one that is missing,
// unreadable, too large, not a plain file or not as written here is ignored.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace sg {

class ProbeCache {
 public:
  // Most answers kept; the oldest go first.
  static constexpr int kEntries = 16;

  explicit ProbeCache(std::filesystem::path file) : file_(std::move(file)) {}
  // The cache of this user, or one with no file where there is no cache folder.
  static ProbeCache ForUser();

  // The answer kept for key (true: GL is drawn by the processor).
  std::optional<bool> Find(const std::string& key) const;
  // Keeps the answer for key; false when it could not be written (the file
  // is then as before).
  bool Keep(const std::string& key, bool software) const;
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
};

// What identifies the display and the GL driver behind it: the video driver
// asked for, the display's name and the server's socket (so that a new server
// on the same name is asked again), the GPUs' kernel drivers, and what makes
// Mesa choose another driver.
std::string DisplayKey();

}  // namespace sg
