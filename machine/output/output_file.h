// Outputs (pictures, BinaryText, shots, state reports) written whole or not
// at all: into a new file beside the destination, renamed over it only once
// complete, so that a failure, or a signal, leaves what was there as it was.
// A destination that is no regular file (a device, a FIFO, a link to one) is
// written in place and never removed; a symbolic link to a regular file is
// written through, the link kept and its target replaced. Of writers of one
// destination at once, each result is whole and the last rename wins.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

namespace sg {

class OutputFile {
 public:
  // Opens the new file; when that fails, stream() is null and error() says why.
  explicit OutputFile(const std::filesystem::path& destination);
  // Without a Commit, the new file is removed and the destination left alone.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::FILE* stream() const { return stream_; }
  // Writes out what is buffered and puts the file in place;
  // false with error() set when any of it fails (the destination as it was).
  bool Commit();
  // Why it failed, as a reason alone: "no space left on device".
  const std::string& error() const { return error_; }
  // A write to stream() failed with this errno: Commit fails, naming it
  // (the first failure is the one named).
  void Fail(int error_number);

 private:
  std::filesystem::path target_;  // the file renamed over: the destination, links followed
  std::string temp_;              // the new file; empty when written in place
  int slot_ = -1;                 // its entry among the unfinished outputs
  std::FILE* stream_ = nullptr;
  std::string error_;
};

// What an errno says, as a reason within a message: "no space left on
// device" (a first word of capitals, as an acronym, kept).
std::string ErrnoReason(int error_number);

// Writes bytes to path as an OutputFile; false with the reason in error.
bool WriteOutput(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                 std::string* error);

// Told the name of each new file just before it is made, on the thread that
// makes it: a process whose work another finishes should it be killed (a
// batch's worker) names what a kill would leave behind. A name told may not
// come to be: the open failed, or another file had it (as likely as two
// writers of one destination drawing the same six random characters).
// Null: none.
void WatchNewFiles(void (*watcher)(const char* path));

// For a signal handler (async-signal-safe): removes the new files of the
// outputs being written, so that an ending by a signal leaves none behind;
// from then on, no output makes a new file.
void RemoveUnfinishedOutputs();

// SIGTERM, SIGINT and SIGHUP remove the new files of unfinished outputs, then
// end the process as the signal would have.
void RemoveUnfinishedOutputsOnSignals();

// SIGPIPE and SIGXFSZ ignored, so that a closed pipe or a file size limit is
// a write that fails and is reported, not an ending with no word and, for a
// file, a partial new file left behind.
void IgnoreWriteSignals();

}  // namespace sg
