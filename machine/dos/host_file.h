// Host files as the machine opens, reads and writes them.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace sg {

// Opens a host file to read without waiting (a FIFO named so does not hold
// the open) and keeps it only when what was opened is a regular file: the
// descriptor, still non-blocking, with its status in st; or -1 with errno
// set (EINVAL: no regular file). extra_flags join the open's (O_NOCTTY...).
int OpenRegular(const std::filesystem::path& file, struct stat& st, int extra_flags = 0);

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
