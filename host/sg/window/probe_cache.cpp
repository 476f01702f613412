#include "probe_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <vector>

#include "user_file.h"

namespace sg {
namespace {

// Far more than kEntries lines of any real key.
constexpr std::size_t kMaxFileBytes = 16384;
constexpr std::size_t kMaxKeyBytes = 512;

struct Entry {
  std::string key;
  bool software;
};

// The entries of the file as Keep writes them ("s KEY" or "g KEY" a line);
// nothing at all when the file is not such a file.
std::vector<Entry> ReadEntries(const std::filesystem::path& file) {
  std::optional<std::string> text = ReadUserFile(file, kMaxFileBytes);
  if (!text) return {};
  std::vector<Entry> entries;
  std::string_view rest = *text;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) return {};  // cut short
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    if (line.size() < 3 || (line[0] != 's' && line[0] != 'g') || line[1] != ' ' ||
        line.size() - 2 > kMaxKeyBytes)
      return {};
    entries.push_back({std::string(line.substr(2)), line[0] == 's'});
  }
  return entries;
}

// Keys are one line of printable bytes.
std::string Clean(std::string key) {
  for (char& c : key)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  if (key.size() > kMaxKeyBytes) key.resize(kMaxKeyBytes);
  return key;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The server's socket by its inode and time: another server started under
// the same name has another.
std::string SocketIdentity(const std::filesystem::path& socket) {
  struct stat st {};
  if (::stat(socket.c_str(), &st) != 0) return "-";
  return std::to_string(st.st_ino) + "." + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

std::string XSocket(const std::string& display) {
  // [host]:N[.S]; only a local server has a socket here.
  std::size_t colon = display.rfind(':');
  if (colon == std::string::npos) return "";
  std::string host = display.substr(0, colon);
  if (!host.empty() && host != "unix") return "";
  std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
  if (number.empty() || !std::all_of(number.begin(), number.end(), ::isdigit)) return "";
  return "/tmp/.X11-unix/X" + number;
}

std::string GpuDrivers() {
  std::vector<std::string> drivers;
  std::error_code ec;
  for (const auto& node : std::filesystem::directory_iterator("/sys/class/drm", ec)) {
    std::string name = node.path().filename().string();
    if (!name.starts_with("renderD")) continue;
    auto driver = std::filesystem::read_symlink(node.path() / "device" / "driver", ec);
    drivers.push_back(name + "=" + (ec ? "?" : driver.filename().string()));
  }
  std::sort(drivers.begin(), drivers.end());
  std::string out;
  for (const auto& d : drivers) out += d + ",";
  return out;
}

}  // namespace

ProbeCache ProbeCache::ForUser() {
  std::filesystem::path folder = UserFolder("XDG_CACHE_HOME", ".cache");
  return ProbeCache(folder.empty() ? folder : folder / "gl-probe");
}

std::optional<bool> ProbeCache::Find(const std::string& key) const {
  if (file_.empty()) return std::nullopt;
  const std::string clean = Clean(key);
  for (const Entry& e : ReadEntries(file_))
    if (e.key == clean) return e.software;
  return std::nullopt;
}

bool ProbeCache::Keep(const std::string& key, bool software) const {
  if (file_.empty()) return false;
  const std::string clean = Clean(key);
  std::vector<Entry> entries = ReadEntries(file_);
  std::erase_if(entries, [&](const Entry& e) { return e.key == clean; });
  entries.push_back({clean, software});
  if (entries.size() > std::size_t(kEntries))
    entries.erase(entries.begin(), entries.end() - kEntries);
  std::string text;
  for (const Entry& e : entries) {
    text.append(e.software ? "s " : "g ");
    text.append(e.key);
    text.push_back('\n');
  }
  return ReplaceUserFile(file_, text);
}

std::string DisplayKey() {
  std::string display = Env("DISPLAY"), wayland = Env("WAYLAND_DISPLAY");
  std::string key;
  auto add = [&key](std::string_view part) { key.append(part); };
  add("video=");
  add(Env("SDL_VIDEODRIVER"));
  add(" display=");
  add(display);
  if (std::string socket = XSocket(display); !socket.empty()) {
    add("@");
    add(SocketIdentity(socket));
  }
  add(" wayland=");
  add(wayland);
  if (!wayland.empty()) {
    std::filesystem::path socket = wayland;
    if (socket.is_relative()) socket = std::filesystem::path(Env("XDG_RUNTIME_DIR")) / socket;
    add("@");
    add(SocketIdentity(socket));
  }
  add(" gpu=");
  add(GpuDrivers());
  for (const char* mesa : {"LIBGL_ALWAYS_SOFTWARE", "GALLIUM_DRIVER", "MESA_LOADER_DRIVER_OVERRIDE",
                           "__GLX_VENDOR_LIBRARY_NAME", "__EGL_VENDOR_LIBRARY_FILENAMES"}) {
    if (const char* value = std::getenv(mesa)) {
      add(" ");
      add(mesa);
      add("=");
      add(value);
    }
  }
  return Clean(key);
}

}  // namespace sg
