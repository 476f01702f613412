// Host files as the machine opens, reads and writes them.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <span>

namespace sg {

// Opens a host file to read without waiting (a FIFO named so does not hold
// the open) and keeps it only when what was opened is a regular file: the
// descriptor, still non-blocking, with its status in st; or -1 with errno
// set (EINVAL: no regular file). extra_flags join the open's (O_NOCTTY...).
int OpenRegular(const std::filesystem::path& file, struct stat& st, int extra_flags = 0);

// What stands for a host file's bytes while they stay as they are: which
// file it is, its size and its times.
struct FileStamp {
  dev_t dev;
  ino_t ino;
  off_t size;
  timespec modified, changed;
  friend bool operator==(const FileStamp& a, const FileStamp& b) {
    auto same = [](const timespec& x, const timespec& y) {
      return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec;
    };
    return a.dev == b.dev && a.ino == b.ino && a.size == b.size && same(a.modified, b.modified) &&
           same(a.changed, b.changed);
  }
};
// Seconds within which a file or folder changed may change again without
// its times moving on (file systems keep coarse times): what was learnt of
// it then is not to be kept.
inline constexpr time_t kSettledSeconds = 2;

// The stamp of a file with status st; none for one changed within the last
// kSettledSeconds.
std::optional<FileStamp> SettledStamp(const struct stat& st);

// What a read of many bytes gave: the bytes read before the end of the file
// or an error (failed; errno says which).
struct HostRead {
  size_t bytes = 0;
  bool failed = false;
};

// Reads until out is full, the file ends or an error comes; a signal that
// interrupts a read does not end it.
HostRead ReadAll(int fd, std::span<uint8_t> out);
// The same at an offset (pread: the file's position stays).
HostRead ReadAllAt(int fd, uint64_t offset, std::span<uint8_t> out);
// Writes all the bytes; false when a write fails or takes none.
bool WriteAll(int fd, std::span<const uint8_t> bytes);

}  // namespace sg
