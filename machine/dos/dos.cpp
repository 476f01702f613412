#include "dos/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cerrno>

#include "dos/host_file.h"
#include "layout.h"
#include "machine.h"

namespace sg {
namespace {

void Succeed(Regs& r) {
  r.flags &= uint16_t(~kCarryFlag);
}
void Fail(Regs& r, uint16_t error) {
  r.flags |= kCarryFlag;
  r.ax = error;
}

// DTA layout: the search key in the reserved bytes, then what was found.
constexpr uint16_t kDtaSearchKey = 0x00;  // 32-bit id of the machine's search
constexpr uint16_t kDtaAttribute = 0x15;
constexpr uint16_t kDtaTime = 0x16;
constexpr uint16_t kDtaDate = 0x18;
constexpr uint16_t kDtaSize = 0x1A;
constexpr uint16_t kDtaName = 0x1E;
constexpr size_t kMaxSearches = 64;
// The most of a file that states no size that is read (ReadUnsized).
constexpr size_t kMaxUnsizedFile = 16 << 20;

}  // namespace

Dos::Dos(Machine& machine)
    : machine_(machine),
      memory_(machine.memory()),
      listings_(machine.options().listings ? machine.options().listings
                                           : std::make_shared<dos_names::Listings>()) {
  if (machine.options().archive) listings_->Serve(machine.options().archive);
}

Dos::~Dos() {
  CloseAll();
}

std::filesystem::path Dos::current_directory() const {
  const auto& dir = machine_.options().directory;
  if (listings_->serves_archive()) return dir.empty() ? "/" : dir;
  std::error_code ec;
  return dir.empty() ? std::filesystem::current_path(ec) : std::filesystem::absolute(dir, ec);
}

void Dos::Boot(const std::string& command_tail) {
  uint32_t psp = uint32_t(layout::kPspSegment) << 4;
  for (uint32_t i = 0; i < 0x100; ++i) memory_.Write8(psp + i, 0);
  memory_.Write8(psp + 0x00, 0xCD);  // INT 20h
  memory_.Write8(psp + 0x01, 0x20);
  memory_.Write16(psp + 0x02, layout::kHeapEndSegment);  // first segment beyond the program
  size_t length = std::min<size_t>(command_tail.size(), kMaxTail);
  tail_truncated_ = command_tail.size() > kMaxTail;
  memory_.Write8(psp + 0x80, uint8_t(length));
  for (size_t i = 0; i < length; ++i) memory_.Write8(psp + 0x81 + uint32_t(i), command_tail[i]);
  memory_.Write8(psp + 0x81 + uint32_t(length), 0x0D);
  BeginProgram();
}

void Dos::BeginProgram() {
  CloseAll();
  blocks_.clear();
  searches_.clear();
  dta_ = {layout::kPspSegment, 0x80};
}

void Dos::Int21(Regs& r) {
  Succeed(r);
  if (CallFaults::Fallible(0x21, r.ah())) {
    if (uint16_t error = machine_.call_faults().Fails(0x21, r.ah())) {
      // A failed allocation or resize finds no room at all.
      if (error == kDosNotEnoughMemory) r.bx = 0;
      // A read that fails tells where in its file.
      if (OpenFile* f = r.ah() == 0x3F && error == kDosReadFault ? File(r.bx) : nullptr)
        last_read_fault_ = f->position;
      return Fail(r, error);
    }
  }
  switch (r.ah()) {
    case 0x1A:  // set DTA to DS:DX
      dta_ = {r.ds, r.dx};
      return;
    case 0x25:  // set interrupt vector AL to DS:DX
      memory_.SetVector(r.al(), {r.ds, r.dx});
      return;
    case 0x2F:  // get DTA into ES:BX
      r.es = dta_.seg;
      r.bx = dta_.off;
      return;
    case 0x30:  // version 5.0
      r.ax = 0x0005;
      r.bx = 0;
      r.cx = 0;
      return;
    case 0x35: {  // get interrupt vector AL into ES:BX
      FarAddress v = memory_.Vector(r.al());
      r.es = v.seg;
      r.bx = v.off;
      return;
    }
    case 0x3D:
      return Open(r);
    case 0x3E:
      return Close(r);
    case 0x3F:
      return Read(r);
    case 0x42:
      return Seek(r);
    case 0x48:
      return Allocate(r);
    case 0x49:
      return Free(r);
    case 0x4A:
      return Resize(r);
    case 0x4C:
      machine_.Exit(r.al());
    case 0x4E:
      return FindFirst(r);
    case 0x4F:
      return FindNext(r);
    case 0x62:  // get PSP
      r.bx = layout::kPspSegment;
      return;
  }
  Fail(r, kDosInvalidFunction);
}

// Files.

size_t Dos::open_files() const {
  return size_t(std::count_if(std::begin(files_), std::end(files_),
                              [](const OpenFile& f) { return f.fd >= 0; }));
}

Dos::OpenFile* Dos::File(uint16_t handle) {
  if (handle < kFirstFileHandle || handle >= kHandleCount || files_[handle].fd < 0) return nullptr;
  return &files_[handle];
}

void Dos::CloseAll() {
  for (auto& f : files_) {
    if (f.fd >= 0) ::close(f.fd);
    f = {};
  }
}

void Dos::Open(Regs& r) {
  std::string name = memory_.ReadString({r.ds, r.dx}, 256);
  std::filesystem::path host;
  uint16_t error = OpenFileNamed(name, r, host);
  opened_handle_ = error ? 0 : r.ax;
  open_log_.push_back({name, error});
  if (MachineObserver* observer = machine_.observer())
    observer->OnFileOpened(machine_, open_log_.back(), host);
  if (error) Fail(r, error);
}

void Dos::SetMemoryFile(const std::string& name, std::vector<uint8_t> bytes) {
  memory_file_name_ = dos_names::Upper(name);
  memory_file_ = std::move(bytes);
}

// An anonymous host file holding bytes (read with pread); -1 on failure.
static int MemoryFileDescriptor(const std::vector<uint8_t>& bytes) {
#if defined(__EMSCRIPTEN__)
  // No memfd in the browser: an unlinked file of its in-memory file system.
  char path[] = "/tmp/sg-dos-fileXXXXXX";
  int fd = ::mkstemp(path);
  if (fd >= 0) ::unlink(path);
#else
  int fd = ::memfd_create("sg-dos-file", MFD_CLOEXEC);
#endif
  if (fd < 0) return -1;
  if (!WriteAll(fd, bytes)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A file that says it is empty may read on (a /proc file, which cannot be
// sized by a seek either): its bytes as its reads give them at the open, up
// to kMaxUnsizedFile, so that it has a size and keeps it, as a DOS file
// does. Empty for a file that is empty; none when it cannot be read.
static std::optional<std::vector<uint8_t>> ReadUnsized(int fd) {
  constexpr size_t kPiece = 64 * 1024;
  std::vector<uint8_t> bytes;
  for (;;) {
    size_t had = bytes.size();
    bytes.resize(std::min(had + kPiece, kMaxUnsizedFile));
    HostRead got = ReadAll(fd, std::span(bytes).subspan(had));
    if (got.failed) return std::nullopt;
    bytes.resize(had + got.bytes);
    if (got.bytes < kPiece || bytes.size() == kMaxUnsizedFile) return bytes;
  }
}

// The handle in AX, or the DOS error.
uint16_t Dos::OpenFileNamed(const std::string& name, Regs& r, std::filesystem::path& host) {
  archive_opened_.reset();
  host_opened_handle_ = 0;
  uint8_t access = r.al() & 0x07;
  if (access > 2) return kDosInvalidAccessCode;
  // The host's files are never written through DOS.
  if (access != 0) return kDosAccessDenied;
  if (!memory_file_name_.empty() && dos_names::Upper(name) == memory_file_name_) {
    uint16_t handle = kFirstFileHandle;
    while (handle < kHandleCount && files_[handle].fd >= 0) ++handle;
    if (handle == kHandleCount) return kDosTooManyOpenFiles;
    int fd = MemoryFileDescriptor(memory_file_);
    if (fd < 0) return kDosTooManyOpenFiles;
    files_[handle] = {fd, uint32_t(memory_file_.size())};
    ServeLineEnds(files_[handle]);
    r.ax = handle;
    return 0;
  }
  dos_names::Split split = dos_names::SplitPath(*listings_, name, current_directory());
  if (split.error) return split.error;
  if (split.last.find_first_of("*?") != std::string::npos) return kDosFileNotFound;
  std::optional<DosEntry> entry = dos_names::Lookup(*listings_, split.dir, split.last);
  if (!entry) return kDosFileNotFound;
  // A test's fault: the file gone since the search names no host file.
  uint16_t fault = machine_.call_faults().FailsOpenOf(entry->dos_name);
  if (fault == kDosFileNotFound) return fault;
  // An archive's paths are no host's.
  if (!listings_->serves_archive()) host = entry->host;
  if (entry->attributes & kAttrDirectory) return kDosAccessDenied;
  if (fault) return fault;
  uint16_t handle = kFirstFileHandle;
  while (handle < kHandleCount && files_[handle].fd >= 0) ++handle;
  if (handle == kHandleCount) return kDosTooManyOpenFiles;
  // A file of an archive is served from its bytes, in memory.
  if (listings_->serves_archive()) {
    archive_opened_ = *entry;
    const std::vector<uint8_t>* bytes = entry->packed ? entry->packed->Bytes() : nullptr;
    if (!bytes) return kDosAccessDenied;  // damaged: the front end says why
    int fd = MemoryFileDescriptor(*bytes);
    if (fd < 0) return kDosTooManyOpenFiles;
    files_[handle] = {fd, uint32_t(bytes->size())};
    ServeLineEnds(files_[handle]);
    r.ax = handle;
    return 0;
  }
  // The name may lead to something else by now (a FIFO, a device, a link to
  // one): the open does not wait for a writer or take a terminal, and what
  // was opened is checked, not the name.
  // Only a regular file is a DOS file.
  struct stat st;
  int fd = OpenRegular(entry->host, st, O_NOCTTY);
  if (fd < 0) {
    if (errno == EMFILE || errno == ENFILE) return kDosTooManyOpenFiles;
    if (errno == EACCES || errno == EPERM) return kDosAccessDenied;
    return kDosFileNotFound;
  }
  // One that grew to 4 GB or more since it was listed is one DOS cannot hold.
  if (st.st_size > off_t(0xFFFFFFFF)) {
    ::close(fd);
    return kDosFileNotFound;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  uint32_t size = uint32_t(st.st_size);
  bool fd_is_the_host_file = true;
  if (size == 0) {
    std::optional<std::vector<uint8_t>> bytes = ReadUnsized(fd);
    if (bytes && !bytes->empty()) {
      ::close(fd);
      fd = MemoryFileDescriptor(*bytes);
      if (fd < 0) return kDosTooManyOpenFiles;
      size = uint32_t(bytes->size());
      fd_is_the_host_file = false;
    } else if (!bytes) {
      ::close(fd);
      return kDosReadFault;
    }
  }
  files_[handle] = {fd, size};
  if (fd_is_the_host_file) files_[handle].stamp = SettledStamp(st);
  ServeLineEnds(files_[handle]);
  host_opened_handle_ = handle;
  host_opened_size_ = size;
  r.ax = handle;
  return 0;
}

std::optional<Dos::HostOpened> Dos::host_opened() const {
  if (host_opened_handle_ == 0 || files_[host_opened_handle_].fd < 0) return std::nullopt;
  return HostOpened{files_[host_opened_handle_].fd, host_opened_size_};
}

void Dos::Close(Regs& r) {
  if (r.bx < kFirstFileHandle) return;  // the standard devices stay open
  OpenFile* f = File(r.bx);
  if (!f) return Fail(r, kDosInvalidHandle);
  ::close(f->fd);
  *f = {};
}

void Dos::ServeLineEnds(OpenFile& f) {
  if (!serve_unix_line_ends_) return;
  if (const LineEndScan* scan = LineEndsOf(f)) f.crlf = CrLfServing::Of(*scan, f.size);
  if (f.crlf) f.size = uint32_t(f.crlf->size());
}

// Before a file is served as CR LF its size is still its own: the scan
// comes first.
const LineEndScan* Dos::LineEndsOf(OpenFile& f) {
  if (f.line_ends) return &*f.line_ends;
  if (f.stamp && kept_scan_ && kept_scan_->first == *f.stamp) {
    f.line_ends = kept_scan_->second;
    return &*f.line_ends;
  }
  f.line_ends = ScanLineEnds(f.fd, f.size);
  if (!f.line_ends) return nullptr;
  line_end_bytes_read_ += f.line_ends->bytes_read();
  if (f.stamp) kept_scan_.emplace(*f.stamp, *f.line_ends);
  return &*f.line_ends;
}

const LineEndScan* Dos::opened_line_ends() {
  if (opened_handle_ == 0 || files_[opened_handle_].fd < 0) return nullptr;
  return LineEndsOf(files_[opened_handle_]);
}

void Dos::Read(Regs& r) {
  if (r.bx < kFirstFileHandle) {  // standard devices: nothing to read
    r.ax = 0;
    return;
  }
  OpenFile* f = File(r.bx);
  if (!f) return Fail(r, kDosInvalidHandle);
  // The buffer does not wrap around its segment.
  uint32_t count = std::min<uint32_t>(r.cx, 0x10000u - r.dx);
  count = std::min(count, f->size > f->position ? f->size - f->position : 0);
  uint8_t* buffer = memory_.data() + FarAddress{r.ds, r.dx}.linear();
  int64_t n;
  uint32_t fault_at = f->position;
  if (f->crlf) {
    n = f->crlf->Read(f->fd, f->position, buffer, count);
  } else {
    HostRead got = ReadAllAt(f->fd, f->position, std::span(buffer, count));
    n = got.failed ? -1 : int64_t(got.bytes);
    fault_at += uint32_t(got.bytes);
  }
  if (n < 0) {
    last_read_fault_ = fault_at;
    return Fail(r, kDosReadFault);
  }
  f->position += uint32_t(n);
  r.ax = uint16_t(n);
}

void Dos::Seek(Regs& r) {
  OpenFile* f = File(r.bx);
  if (!f) return Fail(r, kDosInvalidHandle);
  uint32_t raw = (uint32_t(r.cx) << 16) | r.dx;
  // From the size the DOS holds, not the host's: the file may have changed
  // since its open, or state no size (a /proc file, which no seek sizes).
  int64_t at;
  switch (r.al()) {
    case 0:
      at = int64_t(raw);
      break;
    case 1:
      at = int64_t(f->position) + int32_t(raw);
      break;
    case 2:
      at = int64_t(f->size) + int32_t(raw);
      break;
    default:
      return Fail(r, kDosInvalidFunction);
  }
  if (at < 0 || at > int64_t(0xFFFFFFFF)) return Fail(r, kDosSeekError);
  f->position = uint32_t(at);
  r.dx = uint16_t(uint64_t(at) >> 16);
  r.ax = uint16_t(at);
}

// Directory search.

void Dos::FindFirst(Regs& r) {
  std::string pattern = memory_.ReadString({r.ds, r.dx}, 256);
  dos_names::Split split = dos_names::SplitPath(*listings_, pattern, current_directory());
  if (split.error) return Fail(r, split.error);
  // Hidden and directory entries only when the mask asks for them.
  uint8_t allowed = uint8_t((r.cl() & (kAttrHidden | kAttrSystem | kAttrDirectory)) |
                            kAttrReadOnly | kAttrArchive);
  Search search;
  search.found = listings_->Find(split.dir, split.last, [&](const DosEntry& e) {
    return (e.attributes & ~allowed) == 0 &&
           (dos_names::Matches(split.last, e.dos_name) ||
            (e.dos_name != dos_names::Upper(dos_names::HostName(e)) &&
             dos_names::MatchesLongName(split.last, dos_names::HostName(e))));
  });
  if (search.found.empty()) return Fail(r, kDosFileNotFound);

  if (searches_.size() >= kMaxSearches) searches_.erase(searches_.begin());
  uint32_t id = next_search_id_++;
  memory_.Write16(dta_.Plus(kDtaSearchKey), uint16_t(id));
  memory_.Write16(dta_.Plus(kDtaSearchKey + 2), uint16_t(id >> 16));
  search.log_index = search_log_.size();
  search_log_.push_back({pattern, search.found.size(), 0});
  Search& s = searches_[id] = std::move(search);
  ReportFound(s);
  if (s.next == s.found.size()) searches_.erase(id);
}

void Dos::FindNext(Regs& r) {
  uint32_t id = memory_.Read16(dta_.Plus(kDtaSearchKey)) |
                uint32_t(memory_.Read16(dta_.Plus(kDtaSearchKey + 2))) << 16;
  auto it = searches_.find(id);
  if (it == searches_.end()) return Fail(r, kDosNoMoreFiles);
  Search& s = it->second;
  ReportFound(s);
  if (s.next == s.found.size()) searches_.erase(it);
}

// The search's next entry into the DTA.
void Dos::ReportFound(Search& search) {
  const DosEntry& e = search.found[search.next++];
  search_log_[search.log_index].reported = search.next;
  // A DTA near the end of its segment wraps around to its start, as the
  // 8086's addressing does; none reaches past the end of memory.
  memory_.Write8(dta_.Plus(kDtaAttribute), e.attributes);
  memory_.Write16(dta_.Plus(kDtaTime), e.time);
  memory_.Write16(dta_.Plus(kDtaDate), e.date);
  memory_.Write16(dta_.Plus(kDtaSize), uint16_t(e.size));
  memory_.Write16(dta_.Plus(kDtaSize + 2), uint16_t(e.size >> 16));
  for (uint16_t i = 0; i < 13; ++i)
    memory_.Write8(dta_.Plus(uint16_t(kDtaName + i)),
                   i < e.dos_name.size() ? uint8_t(e.dos_name[i]) : 0);
}

// Memory blocks: first fit between kHeapFirstSegment and kHeapEndSegment.

uint16_t Dos::LargestFree() const {
  uint32_t at = layout::kHeapFirstSegment, largest = 0;
  for (auto [seg, paras] : blocks_) {
    largest = std::max(largest, uint32_t(seg) - at);
    at = uint32_t(seg) + paras;
  }
  largest = std::max(largest, uint32_t(layout::kHeapEndSegment) - at);
  return uint16_t(largest);
}

void Dos::Allocate(Regs& r) {
  uint32_t want = std::max<uint16_t>(r.bx, 1);
  uint32_t at = layout::kHeapFirstSegment;
  for (auto [seg, paras] : blocks_) {
    if (uint32_t(seg) - at >= want) break;
    at = uint32_t(seg) + paras;
  }
  if (at + want > layout::kHeapEndSegment) {
    r.bx = LargestFree();
    return Fail(r, kDosNotEnoughMemory);
  }
  blocks_[uint16_t(at)] = uint16_t(want);
  r.ax = uint16_t(at);
}

void Dos::Free(Regs& r) {
  if (blocks_.erase(r.es) == 0) return Fail(r, kDosInvalidBlock);
}

void Dos::Resize(Regs& r) {
  auto it = blocks_.find(r.es);
  if (it == blocks_.end()) return Fail(r, kDosInvalidBlock);
  auto next = std::next(it);
  uint32_t limit = next == blocks_.end() ? layout::kHeapEndSegment : next->first;
  uint32_t room = limit - it->first;
  if (r.bx > room) {
    r.bx = uint16_t(room);
    return Fail(r, kDosNotEnoughMemory);
  }
  it->second = std::max<uint16_t>(r.bx, 1);
}

}  // namespace sg
