#include "dos/host_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace sg {

int OpenRegular(const std::filesystem::path& file, struct stat& st, int extra_flags) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | extra_flags);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

std::optional<FileStamp> SettledStamp(const struct stat& st) {
  // Every change of a file sets its change time to the time then, which
  // no one can set back: one that is older by more than the times' grain
  // moves on at the file's next change.
  if (st.st_ctim.tv_sec + kSettledSeconds >= std::time(nullptr)) return std::nullopt;
  return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

namespace {

// offset < 0: from the file's position.
HostRead ReadFrom(int fd, int64_t offset, std::span<uint8_t> out) {
  HostRead r;
  while (r.bytes < out.size()) {
    uint8_t* to = out.data() + r.bytes;
    size_t want = out.size() - r.bytes;
    ssize_t n =
        offset < 0 ? ::read(fd, to, want) : ::pread(fd, to, want, off_t(offset) + off_t(r.bytes));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) r.failed = true;
    if (n <= 0) break;
    r.bytes += size_t(n);
  }
  return r;
}

}  // namespace

HostRead ReadAll(int fd, std::span<uint8_t> out) {
  return ReadFrom(fd, -1, out);
}

HostRead ReadAllAt(int fd, uint64_t offset, std::span<uint8_t> out) {
  return ReadFrom(fd, int64_t(offset), out);
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes = bytes.subspan(size_t(n));
  }
  return true;
}

}  // namespace sg
