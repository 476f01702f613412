// What every test does with host files: a fresh folder of its own, removed
// with everything in it at the end, the whole of a file read back, a
// folder's names and a text's lines.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace sg {

struct TempDir {
  const std::filesystem::path path = Make();

  TempDir() = default;
  ~TempDir() {
    namespace fs = std::filesystem;
    std::error_code failed;
    if (fs::remove_all(path, failed) != static_cast<std::uintmax_t>(-1)) return;
    // A test may have taken its own permissions away from what it made:
    // each folder is given them back before it is entered. A link is passed
    // by: giving it permissions would give them to what it leads to, which
    // may lie outside (a device, the build's own files).
    std::error_code ignored;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (fs::recursive_directory_iterator it(path, failed), end; !failed && it != end;
         it.increment(failed))
      if (!it->is_symlink(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Writes a file of the folder, and the folders it lies in.
  void Write(const std::filesystem::path& name, std::string_view bytes) const {
    const std::filesystem::path file = path / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
  }

 private:
  static std::filesystem::path Make() {
    std::string name = (std::filesystem::temp_directory_path() / "sg-test-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr)
      throw std::runtime_error("cannot make a folder " + name + ": " + std::strerror(errno));
    return name;
  }
};

// The whole of a file; empty when it cannot be read.
inline std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The names in a folder, sorted; none where it cannot be listed.
inline std::vector<std::string> Names(const std::filesystem::path& dir) {
  std::error_code failed;
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir, failed))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The lines of a text, without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace sg
