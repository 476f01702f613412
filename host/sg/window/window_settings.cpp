#include "window_settings.h"

#include <optional>
#include <string>

#include "user_file.h"

namespace sg {
namespace {

constexpr std::size_t kMaxFileBytes = 256;

}  // namespace

std::filesystem::path WindowSettings::File() {
  std::filesystem::path folder = UserFolder("XDG_CONFIG_HOME", ".config");
  return folder.empty() ? folder : folder / "window";
}

WindowSettings WindowSettings::Load(const std::filesystem::path& file) {
  WindowSettings settings;
  if (file.empty()) return settings;
  const std::optional<std::string> text = ReadUserFile(file, kMaxFileBytes);
  if (text == "fill=yes\n") settings.fill = true;
  return settings;
}

bool WindowSettings::Save(const std::filesystem::path& file) const {
  return !file.empty() && ReplaceUserFile(file, fill ? "fill=yes\n" : "fill=no\n");
}

}  // namespace sg
