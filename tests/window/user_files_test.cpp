#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "probe_cache.h"
#include "temp_dir.h"
#include "window_settings.h"

namespace sg {
namespace {

TEST(WindowSettings, KeptInAFolderItMakesAndReadBack) {
  TempDir dir;
  const std::filesystem::path file = dir.path / "config" / "scrollglass" / "window";
  EXPECT_FALSE(WindowSettings::Load(file).fill) << "no file: whole scales";
  ASSERT_TRUE(WindowSettings{.fill = true}.Save(file));
  EXPECT_EQ(Slurp(file), "fill=yes\n");
  EXPECT_TRUE(WindowSettings::Load(file).fill);
  ASSERT_TRUE(WindowSettings{.fill = false}.Save(file));
  EXPECT_FALSE(WindowSettings::Load(file).fill);
  EXPECT_FALSE(WindowSettings{.fill = true}.Save({})) << "no folder for it";
}

// Anything but what Save writes counts as no file.
TEST(WindowSettings, AFileNotItsOwnCountsAsNone) {
  for (const char* bytes : {"fill=yes", "fill=yes\nfill=yes\n", "fill=YES\n", " fill=yes\n", ""}) {
    SCOPED_TRACE(bytes);
    TempDir dir;
    dir.Write("window", bytes);
    EXPECT_FALSE(WindowSettings::Load(dir.path / "window").fill);
  }
  TempDir dir;
  dir.Write("elsewhere", "fill=yes\n");
  std::filesystem::create_symlink(dir.path / "elsewhere", dir.path / "window");
  EXPECT_FALSE(WindowSettings::Load(dir.path / "window").fill) << "a link is not followed";
}

// The probe's answers in the user's cache folder, what the window keeps in
// the user's config folder: by XDG's variable where it is an absolute path,
// else under HOME, else nowhere.
TEST(UserFolders, ByXdgOrHome) {
  struct Case {
    const char* xdg;
    const char* home;
    std::filesystem::path cache, config;
  } cases[] = {
      {"/x/dir", "/home/u", "/x/dir/scrollglass/gl-probe", "/x/dir/scrollglass/window"},
      {nullptr, "/home/u", "/home/u/.cache/scrollglass/gl-probe",
       "/home/u/.config/scrollglass/window"},
      {"relative/dir", "/home/u", "/home/u/.cache/scrollglass/gl-probe",
       "/home/u/.config/scrollglass/window"},
      {nullptr, nullptr, "", ""},
  };
  const char* kVariables[] = {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "HOME"};
  std::vector<std::optional<std::string>> saved;
  for (const char* name : kVariables)
    saved.push_back(std::getenv(name) ? std::optional<std::string>(std::getenv(name))
                                      : std::nullopt);
  auto set = [](const char* name, const char* value) {
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xdg ? c.xdg : "-");
    set("XDG_CACHE_HOME", c.xdg);
    set("XDG_CONFIG_HOME", c.xdg);
    set("HOME", c.home);
    EXPECT_EQ(ProbeCache::ForUser().file(), c.cache);
    EXPECT_EQ(WindowSettings::File(), c.config);
  }
  for (std::size_t i = 0; i < saved.size(); ++i)
    set(kVariables[i], saved[i] ? saved[i]->c_str() : nullptr);
}

}  // namespace
}  // namespace sg
