// What the window keeps for the user's next run, as the page keeps its
// boxes: whether the picture fills the window. In
// $XDG_CONFIG_HOME/scrollglass/window (~/.config/scrollglass/window), a line
// "fill=yes" or "fill=no"; a file not as written here counts as none.
#pragma once

#include <filesystem>

namespace sg {

struct WindowSettings {
  bool fill = false;  // the largest picture that fits, not the largest whole scale

  // This user's file; empty where there is no folder for it.
  static std::filesystem::path File();
  // As kept in file, or as by default.
  static WindowSettings Load(const std::filesystem::path& file);
  // Kept in file, replacing it whole; false when it cannot be.
  bool Save(const std::filesystem::path& file) const;
};

}  // namespace sg
