// Unix line ends in a text file, and a DOS file's bytes served with each of
// them as CR LF. A file has Unix line ends when its text (the bytes before its
// first ^Z, all of them when it has none) holds a line feed and no carriage
// return; what follows the ^Z (a SAUCE record) is served as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace sg {

// Reads the file's text a piece at a time.
class LineEndScan {
 public:
  // Takes the next bytes of the file; false once the answer is known.
  bool Feed(std::span<const uint8_t> bytes);
  // Takes the next `count` bytes, known to be NULs (a hole of a sparse file).
  void FeedNuls(uint64_t count);
  bool unix_line_ends() const { return !carriage_return_ && line_feeds_ > 0; }
  // Line feeds of the text, and its length (all the bytes fed, when no ^Z came).
  uint64_t line_feeds() const { return line_feeds_; }
  uint64_t text_end() const { return text_end_; }
  // The bytes read from the file for the answer (ScanLineEnds).
  uint64_t bytes_read() const { return bytes_read_; }

 private:
  friend std::optional<LineEndScan> ScanLineEnds(int fd, uint64_t size);
  uint64_t line_feeds_ = 0;
  uint64_t text_end_ = 0;
  uint64_t bytes_read_ = 0;
  bool carriage_return_ = false;
  bool done_ = false;
};

// Scans the first `size` bytes of an open file (pread, and holes skipped
// unread: the file's position is not kept); none when it cannot be read.
std::optional<LineEndScan> ScanLineEnds(int fd, uint64_t size);

// The bytes of an open file with Unix line ends as a DOS that serves them as
// CR LF gives them: each line feed of the text as CR LF, the rest as it is.
class CrLfServing {
 public:
  // For the first `size` bytes of a file whose line ends are `scan`, where
  // their text has Unix line ends and their served size fits DOS's 32 bits;
  // none for any other.
  static std::optional<CrLfServing> Of(const LineEndScan& scan, uint64_t size);

  uint64_t size() const { return size_; }
  // Up to count bytes from served position `at` into out; the number given
  // (0 at or beyond the end), or -1 when the file cannot be read.
  int64_t Read(int fd, uint64_t at, uint8_t* out, uint32_t count);

 private:
  // A served position and the file's byte that gives it; `half` when the
  // byte is a line feed whose CR has been given and whose LF has not.
  struct Place {
    uint64_t served = 0, file = 0;
    bool half = false;
  };
  bool Locate(int fd, uint64_t at, Place& place);

  uint64_t text_end_ = 0;
  uint64_t size_ = 0;
  Place last_;  // where the last read ended: the next usually begins there
};

}  // namespace sg
