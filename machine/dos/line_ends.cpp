#include "dos/line_ends.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "dos/host_file.h"

namespace sg {
namespace {

constexpr uint8_t kLineFeed = 0x0A, kCarriageReturn = 0x0D, kEndOfFile = 0x1A;
constexpr size_t kPiece = 64 * 1024;

// Up to count bytes at offset; -1 on a read error.
int64_t ReadAt(int fd, uint64_t offset, uint8_t* out, size_t count) {
  HostRead r = ReadAllAt(fd, offset, std::span(out, count));
  return r.failed ? -1 : int64_t(r.bytes);
}

}  // namespace

bool LineEndScan::Feed(std::span<const uint8_t> bytes) {
  if (done_) return false;
  for (uint8_t b : bytes) {
    if (b == kEndOfFile || b == kCarriageReturn) {
      carriage_return_ = b == kCarriageReturn;
      done_ = true;
      return false;
    }
    if (b == kLineFeed) ++line_feeds_;
    ++text_end_;
  }
  return true;
}

void LineEndScan::FeedNuls(uint64_t count) {
  if (!done_) text_end_ += count;
}

// Where the file's next data lies from `at` on, up to `size`: a hole before
// it reads as NULs. `at` itself where the file system does not say.
static uint64_t NextData(int fd, uint64_t at, uint64_t size) {
#if defined(SEEK_DATA)
  off_t data = ::lseek(fd, off_t(at), SEEK_DATA);
  if (data < 0) return errno == ENXIO ? size : at;  // ENXIO: a hole to the end
  return std::min(uint64_t(data), size);
#else
  (void)fd;
  (void)size;
  return at;
#endif
}

std::optional<LineEndScan> ScanLineEnds(int fd, uint64_t size) {
  LineEndScan scan;
  std::vector<uint8_t> piece(kPiece);
  for (uint64_t at = 0;;) {
    if (uint64_t data = NextData(fd, at, size); data > at) {
      scan.FeedNuls(data - at);
      at = data;
    }
    int64_t n = ReadAt(fd, at, piece.data(), size_t(std::min<uint64_t>(kPiece, size - at)));
    if (n < 0) return std::nullopt;
    scan.bytes_read_ += uint64_t(n);
    if (n == 0 || !scan.Feed(std::span(piece.data(), size_t(n)))) return scan;
    at += uint64_t(n);
  }
}

std::optional<CrLfServing> CrLfServing::Of(const LineEndScan& scan, uint64_t size) {
  if (!scan.unix_line_ends()) return std::nullopt;
  uint64_t served = size + scan.line_feeds();
  if (served > 0xFFFFFFFF) return std::nullopt;
  CrLfServing serving;
  serving.text_end_ = scan.text_end();
  serving.size_ = served;
  return serving;
}

// From the last read's end when at lies at or beyond it, else from the start.
bool CrLfServing::Locate(int fd, uint64_t at, Place& place) {
  place = last_.served <= at ? last_ : Place{};
  if (place.served == at) return true;
  if (place.half) place = {place.served + 1, place.file + 1, false};
  std::vector<uint8_t> piece(kPiece);
  while (place.served < at) {
    if (place.file >= text_end_) {
      place.file += at - place.served;
      place.served = at;
      return true;
    }
    size_t want = size_t(std::min<uint64_t>(kPiece, text_end_ - place.file));
    int64_t n = ReadAt(fd, place.file, piece.data(), want);
    if (n < 0) return false;
    if (n == 0) {  // the file is shorter than when it was opened
      place.served = at;
      return true;
    }
    for (int64_t i = 0; i < n && place.served < at; ++i) {
      if (piece[size_t(i)] != kLineFeed) {
        ++place.served;
        ++place.file;
      } else if (place.served + 1 == at) {
        place.served = at;
        place.half = true;
      } else {
        place.served += 2;
        ++place.file;
      }
    }
  }
  return true;
}

int64_t CrLfServing::Read(int fd, uint64_t at, uint8_t* out, uint32_t count) {
  Place place;
  if (!Locate(fd, at, place)) return -1;
  uint32_t given = 0;
  if (place.half && count > 0) {
    out[given++] = kLineFeed;
    place = {place.served + 1, place.file + 1, false};
  }
  // Every byte of the file gives at least one served byte.
  std::vector<uint8_t> piece(count - given);
  int64_t n = ReadAt(fd, place.file, piece.data(), piece.size());
  if (n < 0) return -1;
  for (int64_t i = 0; i < n && given < count; ++i) {
    uint8_t b = piece[size_t(i)];
    if (b == kLineFeed && place.file < text_end_) {
      out[given++] = kCarriageReturn;
      ++place.served;
      if (given == count) {
        place.half = true;
        break;
      }
    }
    out[given++] = b;
    ++place.served;
    ++place.file;
  }
  last_ = place;
  return given;
}

}  // namespace sg
