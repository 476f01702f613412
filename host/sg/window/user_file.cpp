#include "user_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "dos/host_file.h"

namespace sg {

std::filesystem::path UserFolder(const char* xdg_variable, const char* under_home) {
  const char* xdg = std::getenv(xdg_variable);
  if (xdg && xdg[0] == '/') return std::filesystem::path(xdg) / "scrollglass";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::filesystem::path(home) / under_home / "scrollglass";
  return {};
}

std::optional<std::string> ReadUserFile(const std::filesystem::path& file, std::size_t max_bytes) {
  struct stat st {};
  int fd = OpenRegular(file, st, O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::string text;
  if (st.st_size >= 0 && std::size_t(st.st_size) <= max_bytes) {
    text.resize(max_bytes + 1);
    text.resize(ReadAll(fd, {reinterpret_cast<uint8_t*>(text.data()), text.size()}).bytes);
  }
  ::close(fd);
  if (text.size() > max_bytes || std::size_t(st.st_size) > max_bytes) return std::nullopt;
  return text;
}

bool ReplaceUserFile(const std::filesystem::path& file, std::string_view text) {
  std::error_code ec;
  const std::filesystem::path folder = file.parent_path();
  if (!std::filesystem::is_directory(folder, ec)) {
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  std::string temporary = (folder / (file.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  bool ok = WriteAll(fd, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temporary.c_str(), file.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

}  // namespace sg
