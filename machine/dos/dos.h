// DOS over the host's files: vectors, the DTA, files, memory blocks, exit,
// directory search, the PSP with the command tail.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "boundary.h"
#include "dos/dos_names.h"
#include "dos/host_file.h"
#include "dos/line_ends.h"
#include "pc/memory.h"

namespace sg {

class Machine;

// DOS error codes, as AX carries them with the carry flag set.
enum DosError : uint16_t {
  kDosInvalidFunction = 0x01,
  kDosFileNotFound = 0x02,
  kDosPathNotFound = 0x03,
  kDosTooManyOpenFiles = 0x04,
  kDosAccessDenied = 0x05,
  kDosInvalidHandle = 0x06,
  kDosNotEnoughMemory = 0x08,
  kDosInvalidBlock = 0x09,
  kDosInvalidAccessCode = 0x0C,
  kDosNoMoreFiles = 0x12,
  kDosSeekError = 0x19,
  kDosReadFault = 0x1E,
};

// One open call, as a test sees it: the name as the program gave it, and the
// DOS error it got (0: opened).
struct DosOpenRecord {
  std::string name;
  uint16_t error;
  friend bool operator==(const DosOpenRecord&, const DosOpenRecord&) = default;
};

// One directory search, as a front end sees it: the pattern as the program
// gave it, how many entries match, and how many of them the program has
// been given so far (by the first call and the next calls).
struct DosSearchRecord {
  std::string pattern;
  size_t matches = 0;
  size_t reported = 0;
  friend bool operator==(const DosSearchRecord&, const DosSearchRecord&) = default;
};

class Dos {
 public:
  static constexpr uint16_t kFirstFileHandle = 5;  // 0-4 are the standard devices
  static constexpr uint16_t kHandleCount = 20;
  static constexpr uint16_t kMaxTail = 126;

  explicit Dos(Machine& machine);
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  // The PSP with its command tail, the memory arena, the default DTA.
  void Boot(const std::string& command_tail);
  // A program starts: files closed, memory free, the default DTA, as DOS
  // leaves things for each program it loads.
  void BeginProgram();
  void Int21(Regs& r);

  bool tail_truncated() const { return tail_truncated_; }
  size_t open_files() const;
  size_t blocks_held() const { return blocks_.size(); }
  FarAddress dta() const { return dta_; }
  // The directory listings DOS keeps: a front end that looks a name up
  // before the program runs shares them, and the directory is read once.
  dos_names::Listings& listings() { return *listings_; }
  // Tests and fuzzing: an open of exactly this name (no path, any case) reads
  // these bytes instead of a host file, as a read-only file of its own with
  // its own position at every open. An empty name removes it.
  void SetMemoryFile(const std::string& name, std::vector<uint8_t> bytes);
  // A setting of the machine, never the program's: files whose text has Unix
  // line ends (line_ends.h) are served with each line feed as CR LF, in
  // reads, seeks and sizes alike. Off at power-on; taken by each open.
  void SetServeUnixLineEnds(bool on) { serve_unix_line_ends_ = on; }
  // Every open since the machine booted.
  const std::vector<DosOpenRecord>& open_log() const { return open_log_; }
  // Where in its file the last read that failed was (a read fault, 1Eh);
  // empty when none has.
  std::optional<uint32_t> last_read_fault() const { return last_read_fault_; }
  // Every search since the machine booted that found something.
  const std::vector<DosSearchRecord>& search_log() const { return search_log_; }
  // The DOS current directory on the host, or in the archive served.
  std::filesystem::path current_directory() const;
  // The file of the archive served that the last open named (its path in
  // the archive, and its bytes or why they cannot be had), for a front
  // end's title and warnings; none when the last open named no such file.
  const std::optional<DosEntry>& archive_opened() const { return archive_opened_; }
  // The host file the last open took, as the DOS holds it (read it with
  // pread only), and its size at the open; none when the last open took
  // none. What is read of it is what the program is served, even when the
  // name leads elsewhere by now.
  struct HostOpened {
    int fd;
    uint64_t size;
  };
  std::optional<HostOpened> host_opened() const;
  // The line ends of the file the last open took (line_ends.h), however it
  // is served; none when the last open took none or it cannot be read. A
  // file is scanned once for all who ask, and once for two opens while it
  // stays as it was (the render's and the status row's).
  const LineEndScan* opened_line_ends();
  // The bytes read by those scans since the machine booted.
  uint64_t line_end_bytes_read() const { return line_end_bytes_read_; }

 private:
  struct OpenFile {
    int fd = -1;
    // Reads end here, as a DOS directory entry holds a file's size: a file
    // that grows while read ends where it did at the open, and one that
    // states no size (/proc) where its reads at the open ended. Served as
    // CR LF, the size and position are those of the bytes served.
    uint32_t size = 0;
    std::optional<CrLfServing> crlf;
    uint32_t position = 0;  // the DOS's own: reads are preads from here
    // A host file's stamp at the open, where it had settled (host_file.h).
    std::optional<FileStamp> stamp;
    // Its line ends once scanned; always so when served as CR LF.
    std::optional<LineEndScan> line_ends;
  };
  // The file as the DOS's setting serves its line ends.
  void ServeLineEnds(OpenFile& f);
  const LineEndScan* LineEndsOf(OpenFile& f);
  struct Search {
    std::vector<DosEntry> found;
    size_t next = 0;
    size_t log_index = 0;  // its record in search_log_
  };

  // Files.
  void Open(Regs& r);
  uint16_t OpenFileNamed(const std::string& name, Regs& r, std::filesystem::path& host);
  void Close(Regs& r);
  void Read(Regs& r);
  void Seek(Regs& r);
  OpenFile* File(uint16_t handle);
  void CloseAll();

  // Directory search.
  void FindFirst(Regs& r);
  void FindNext(Regs& r);
  void ReportFound(Search& search);

  // Memory blocks, by segment: length in paragraphs.
  void Allocate(Regs& r);
  void Free(Regs& r);
  void Resize(Regs& r);
  uint16_t LargestFree() const;

  Machine& machine_;
  Memory& memory_;
  bool tail_truncated_ = false;
  FarAddress dta_;
  OpenFile files_[kHandleCount];
  std::map<uint16_t, uint16_t> blocks_;
  std::map<uint32_t, Search> searches_;
  std::shared_ptr<dos_names::Listings> listings_;
  uint32_t next_search_id_ = 1;
  std::vector<DosOpenRecord> open_log_;
  std::vector<DosSearchRecord> search_log_;
  std::optional<uint32_t> last_read_fault_;
  std::string memory_file_name_;  // upper case; empty: none
  std::vector<uint8_t> memory_file_;
  std::optional<DosEntry> archive_opened_;
  uint16_t opened_handle_ = 0;       // the last open's; 0: none
  uint16_t host_opened_handle_ = 0;  // 0: none
  uint64_t host_opened_size_ = 0;
  // The line ends of the last settled host file scanned, by its stamp.
  std::optional<std::pair<FileStamp, LineEndScan>> kept_scan_;
  uint64_t line_end_bytes_read_ = 0;
  bool serve_unix_line_ends_ = false;
};

}  // namespace sg
