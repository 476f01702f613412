#include "dos/archive_file.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "dos/host_file.h"

namespace sg {
namespace {

using Support = int (*)(struct archive*);

// The formats of art packs and their kin. Not "all": the mtree reader opens
// host files that the archive names, and raw would take any file for one.
constexpr Support kFormats[] = {
    archive_read_support_format_zip,     archive_read_support_format_7zip,
    archive_read_support_format_rar,     archive_read_support_format_rar5,
    archive_read_support_format_lha,     archive_read_support_format_tar,
    archive_read_support_format_cpio,    archive_read_support_format_cab,
    archive_read_support_format_iso9660,
};
constexpr Support kFilters[] = {
    archive_read_support_filter_gzip, archive_read_support_filter_bzip2,
    archive_read_support_filter_xz,   archive_read_support_filter_lzma,
    archive_read_support_filter_lzip, archive_read_support_filter_zstd,
    archive_read_support_filter_lz4,  archive_read_support_filter_compress,
};

// A filter that libarchive would run as an outside program where it was
// built without the library (it says so with a warning) is not taken.
bool InProcess(Support add) {
  struct archive* probe = archive_read_new();
  bool ok = probe && add(probe) == ARCHIVE_OK;
  archive_read_free(probe);
  return ok;
}

struct ArchiveDeleter {
  void operator()(struct archive* a) const { archive_read_free(a); }
};
using ReadHandle = std::unique_ptr<struct archive, ArchiveDeleter>;

ReadHandle NewReader() {
  static const std::vector<Support> filters = [] {
    std::vector<Support> taken;
    for (Support f : kFilters)
      if (InProcess(f)) taken.push_back(f);
    return taken;
  }();
  ReadHandle a(archive_read_new());
  if (!a) return a;
  for (Support f : kFormats) f(a.get());
  for (Support f : filters) f(a.get());
  return a;
}

// libarchive's message, on one line.
std::string ErrorOf(struct archive* a) {
  const char* text = archive_error_string(a);
  std::string out = text ? text : "unreadable";
  while (!out.empty() && static_cast<unsigned char>(out.back()) <= ' ') out.pop_back();
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return out;
}

// The name for a message: control characters as "?".
std::string Shown(std::string_view raw) {
  std::string out(raw);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out.empty() ? "(no name)" : out;
}

std::string Megabytes(uint64_t bytes) {
  return std::to_string(bytes >> 20) + " MB";
}

// The parts of an entry's path, or why it cannot be one inside the archive.
std::optional<std::vector<std::string>> Parts(std::string_view raw, std::string& why) {
  if (!raw.empty() && (raw.front() == '/' || raw.front() == '\\')) {
    why = "an absolute name";
    return std::nullopt;
  }
  if (raw.find(':') != std::string_view::npos) {
    why = "a name with a drive letter or a colon";
    return std::nullopt;
  }
  for (char c : raw)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      why = "control characters in its name";
      return std::nullopt;
    }
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= raw.size()) {
    size_t sep = raw.find_first_of("/\\", start);
    if (sep == std::string_view::npos) sep = raw.size();
    std::string_view part = raw.substr(start, sep - start);
    start = sep + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      why = "a name that leads out of the archive (\"..\")";
      return std::nullopt;
    }
    parts.emplace_back(part);
  }
  if (parts.empty()) why = "no name";
  if (parts.empty()) return std::nullopt;
  return parts;
}

std::string Joined(const std::vector<std::string>& parts, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += (i ? "/" : "") + parts[i];
  return out;
}

// A host file as libarchive reads it, never past the size it had when it
// was opened: some of the kernel's files (/proc/self/pagemap) say they are
// empty and read on without end.
class SizedRead {
 public:
  SizedRead(int fd, uint64_t size) : fd_(fd), size_(size) {}
  int Open(struct archive* a) {
    archive_read_set_read_callback(a, Read);
    archive_read_set_seek_callback(a, Seek);
    archive_read_set_callback_data(a, this);
    return archive_read_open1(a);
  }

 private:
  static la_ssize_t Read(struct archive*, void* data, const void** buffer) {
    SizedRead& f = *static_cast<SizedRead*>(data);
    *buffer = f.block_.data();
    const uint64_t left = f.size_ - std::min(f.at_, f.size_);
    const size_t want = size_t(std::min<uint64_t>(left, f.block_.size()));
    HostRead got = ReadAllAt(f.fd_, f.at_, std::span(f.block_.data(), want));
    if (got.failed) return -1;
    f.at_ += got.bytes;
    return la_ssize_t(got.bytes);
  }
  static la_int64_t Seek(struct archive*, void* data, la_int64_t offset, int whence) {
    SizedRead& f = *static_cast<SizedRead*>(data);
    const int64_t from = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? int64_t(f.at_)
                                              : int64_t(f.size_);
    if (from + offset < 0) return ARCHIVE_FATAL;
    f.at_ = uint64_t(from + offset);
    return la_int64_t(f.at_);
  }

  int fd_;
  uint64_t size_, at_ = 0;
  std::array<uint8_t, 16384> block_;
};

}  // namespace

// Walks the archive's entries once, keeping what can be served.
class ArchiveReader {
 public:
  ArchiveReader(Archive& out, const ArchiveLimits& limits,
                std::shared_ptr<const std::vector<uint8_t>> archive)
      : out_(out), limits_(limits), archive_(std::move(archive)) {}

  // The entry at index of the archive, unpacked into file (at most its
  // stated size); why not, or "".
  static std::string Unpack(const ArchiveFile& file) {
    ReadHandle a = NewReader();
    if (!a || archive_read_open_memory(a.get(), file.archive_->data(), file.archive_->size()) !=
                  ARCHIVE_OK)
      return "damaged (" + (a ? ErrorOf(a.get()) : std::string("no reader")) + ")";
    struct archive_entry* entry = nullptr;
    for (uint32_t i = 0; i <= file.index_; ++i)
      if (archive_read_next_header(a.get(), &entry) < ARCHIVE_WARN)
        return "damaged (" + ErrorOf(a.get()) + ")";
    file.bytes_.reserve(size_t(file.size_));
    uint8_t block[16384];
    for (;;) {
      la_ssize_t n = archive_read_data(a.get(), block, sizeof block);
      if (n == 0) break;
      if (n < 0) return "damaged (" + ErrorOf(a.get()) + ")";
      if (file.bytes_.size() + uint64_t(n) > file.size_)
        return "unpacks to more than its stated size";
      file.bytes_.insert(file.bytes_.end(), block, block + n);
    }
    if (file.bytes_.size() != file.size_) return "damaged (shorter than its stated size)";
    return "";
  }

  void Run(struct archive* a) {
    for (uint32_t count = 0;; ++count) {
      struct archive_entry* entry = nullptr;
      int rc = archive_read_next_header(a, &entry);
      if (rc == ARCHIVE_EOF) break;
      if (rc < ARCHIVE_WARN) {
        Problem(last_.empty() ? "(start)" : last_,
                "the archive is damaged after it (" + ErrorOf(a) + "); the rest is left out");
        break;
      }
      const char* name = archive_entry_pathname_utf8(entry);
      if (!name) name = archive_entry_pathname(entry);
      std::string raw = name ? name : "";
      last_ = Shown(raw);
      if (count == limits_.entries) {
        Problem(raw, "more than " + std::to_string(limits_.entries) +
                         " entries; it and those after it are left out");
        break;
      }
      if (!Entry(a, entry, raw, count)) break;
    }
    Build();
  }

 private:
  enum class Kind { kFile, kFolder };
  struct Kept {
    Kind kind;
    int64_t mtime;
    std::shared_ptr<const ArchiveFile> file;
  };

  void Problem(std::string_view entry, std::string reason) {
    out_.problems_.push_back({Shown(entry), std::move(reason)});
  }

  // False when no entry after this one can be read.
  bool Entry(struct archive* a, struct archive_entry* entry, const std::string& raw,
             uint32_t index) {
    std::string why;
    std::optional<std::vector<std::string>> parts = Parts(raw, why);
    if (!parts) {
      Problem(raw, why + "; left out");
      return true;
    }
    int64_t mtime = archive_entry_mtime_is_set(entry) ? archive_entry_mtime(entry) : 0;
    mode_t type = archive_entry_filetype(entry);
    if (type == AE_IFDIR) {
      Folders(*parts, parts->size(), raw);
      return true;
    }
    if (type != AE_IFREG || archive_entry_hardlink(entry)) {
      Problem(raw, "not a regular file (a link, a device or the like); left out");
      return true;
    }
    if (archive_entry_is_encrypted(entry)) {
      Problem(raw, "encrypted; left out");
      return true;
    }
    if (archive_entry_size_is_set(entry) &&
        uint64_t(archive_entry_size(entry)) > limits_.file_bytes) {
      Problem(raw, "larger than " + Megabytes(limits_.file_bytes) + " unpacked; left out");
      return true;
    }
    std::string path = Joined(*parts, parts->size());
    if (kept_.count(path)) {
      Problem(raw, "given twice; the first one is kept");
      return true;
    }
    auto file = std::make_shared<ArchiveFile>();
    // A zip's entry is reached without unpacking the others: it waits for
    // its first read, its stated size taken against the bounds now.
    bool zip = (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP;
    if (zip && archive_entry_size_is_set(entry)) {
      file->size_ = uint64_t(archive_entry_size(entry));
      if (out_.bytes_kept_ + file->size_ > limits_.total_bytes) {
        Problem(raw, "over the " + Megabytes(limits_.total_bytes) +
                         " that the files of an archive may take; left out");
        return true;
      }
      file->archive_ = archive_;
      file->index_ = index;
    } else {
      switch (ReadData(a, entry, raw, file->bytes_)) {
        case Data::kKept:
          break;
        case Data::kLeftOut:
          return true;
        case Data::kStop:
          return false;
      }
      file->size_ = file->bytes_.size();
      file->read_ = true;
    }
    if (!Folders(*parts, parts->size() - 1, raw)) return true;
    out_.bytes_kept_ += file->size_;
    kept_[path] = {Kind::kFile, mtime, std::move(file)};
    return true;
  }

  enum class Data { kKept, kLeftOut, kStop };

  Data ReadData(struct archive* a, struct archive_entry* entry, const std::string& raw,
                std::vector<uint8_t>& bytes) {
    uint64_t room = std::min(limits_.file_bytes, limits_.total_bytes - out_.bytes_kept_);
    if (archive_entry_size_is_set(entry))
      bytes.reserve(size_t(std::min<uint64_t>(uint64_t(archive_entry_size(entry)), room)));
    uint8_t block[16384];
    for (;;) {
      la_ssize_t n = archive_read_data(a, block, sizeof block);
      if (n == 0) return Data::kKept;
      if (n < 0) {
        Problem(raw, "damaged (" + ErrorOf(a) + "); left out");
        return n == ARCHIVE_FATAL ? Data::kStop : Data::kLeftOut;
      }
      work_ += uint64_t(n);
      // A bomb is stopped after twice what may be kept, whatever its entries.
      if (work_ > 2 * limits_.total_bytes) {
        Problem(raw, "the archive unpacks to more than " + Megabytes(2 * limits_.total_bytes) +
                         "; it and the entries after it are left out");
        return Data::kStop;
      }
      if (bytes.size() + uint64_t(n) > room) {
        bool file = bytes.size() + uint64_t(n) > limits_.file_bytes;
        Problem(raw, file ? "larger than " + Megabytes(limits_.file_bytes) + " unpacked; left out"
                          : "over the " + Megabytes(limits_.total_bytes) +
                                " that the files of an archive may take; left out");
        return Data::kLeftOut;
      }
      bytes.insert(bytes.end(), block, block + n);
    }
  }

  // The folders of the first `count` parts, made where missing; false (with
  // a problem) where one of them is a file.
  bool Folders(const std::vector<std::string>& parts, size_t count, const std::string& raw) {
    for (size_t i = 1; i <= count; ++i) {
      auto [it, made] = kept_.try_emplace(Joined(parts, i), Kept{Kind::kFolder, 0, nullptr});
      if (!made && it->second.kind != Kind::kFolder) {
        Problem(raw, "its folder " + Joined(parts, i) + " is a file of the archive; left out");
        return false;
      }
    }
    return true;
  }

  // The folders' item lists from what was kept.
  void Build() {
    out_.folders_[""];
    for (const auto& [path, kept] : kept_) {
      size_t slash = path.rfind('/');
      std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
      std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
      if (kept.kind == Kind::kFolder) out_.folders_[path];
      out_.folders_[parent].push_back({name, kept.kind == Kind::kFolder, kept.mtime, kept.file});
    }
    for (auto& [path, items] : out_.folders_)
      std::sort(items.begin(), items.end(),
                [](const ArchiveItem& x, const ArchiveItem& y) { return x.name < y.name; });
  }

  Archive& out_;
  const ArchiveLimits& limits_;
  std::shared_ptr<const std::vector<uint8_t>> archive_;
  std::map<std::string, Kept> kept_;  // by path
  uint64_t work_ = 0;                 // bytes unpacked, kept or not
  std::string last_;                  // the entry read last
};

std::optional<Archive> Archive::Read(std::span<const uint8_t> bytes, std::string name,
                                     std::string* error, const ArchiveLimits& limits) {
  return Read(std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end()),
              std::move(name), error, limits);
}

const std::vector<uint8_t>* ArchiveFile::Bytes(std::string* why) const {
  if (!read_) {
    read_ = true;
    why_ = ArchiveReader::Unpack(*this);
    archive_.reset();
    if (!why_.empty()) bytes_ = {};
  }
  if (why) *why = why_;
  return why_.empty() ? &bytes_ : nullptr;
}

// The archive is kept while any of its files waits for its first read.
std::optional<Archive> Archive::Read(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                     std::string name, std::string* error,
                                     const ArchiveLimits& limits) {
  ReadHandle a = NewReader();
  if (!a || archive_read_open_memory(a.get(), bytes->data(), bytes->size()) != ARCHIVE_OK) {
    if (error)
      *error = name + ": not an archive that can be read (" + (a ? ErrorOf(a.get()) : "") + ")";
    return std::nullopt;
  }
  Archive archive;
  archive.name_ = std::move(name);
  ArchiveReader(archive, limits, std::move(bytes)).Run(a.get());
  return archive;
}

std::optional<Archive> Archive::Open(const std::filesystem::path& file, std::string* error,
                                     const ArchiveLimits& limits) {
  std::string name = file.filename().string();
  auto fail = [&](std::string why) {
    if (error) *error = file.string() + ": " + why;
    return std::nullopt;
  };
  struct stat st;
  int fd = OpenRegular(file, st);
  if (fd < 0) return fail(errno == EINVAL ? "not a regular file" : std::strerror(errno));
  if (uint64_t(st.st_size) > limits.archive_bytes) {
    ::close(fd);
    return fail("larger than " + Megabytes(limits.archive_bytes) + ", more than an archive may be");
  }
  // Read once, whole: libarchive then seeks in memory, and a file that
  // changes meanwhile cannot make it read past what was taken.
  auto bytes = std::make_shared<std::vector<uint8_t>>(size_t(st.st_size));
  size_t done = ReadAll(fd, *bytes).bytes;
  int read_errno = errno;
  ::close(fd);
  if (done < bytes->size()) return fail(done ? "cut short while read" : std::strerror(read_errno));
  std::optional<Archive> archive = Read(std::move(bytes), name, error, limits);
  if (!archive && error) *error = file.string() + error->substr(name.size());
  return archive;
}

bool IsArchive(const std::filesystem::path& file) {
  struct stat st;
  int fd = OpenRegular(file, st);
  if (fd < 0) return false;
  ReadHandle a = NewReader();
  SizedRead read(fd, uint64_t(st.st_size));
  bool is = a && read.Open(a.get()) == ARCHIVE_OK;
  struct archive_entry* entry = nullptr;
  // An archive of no entries is one too.
  if (is) {
    int rc = archive_read_next_header(a.get(), &entry);
    is = rc == ARCHIVE_OK || rc == ARCHIVE_WARN || rc == ARCHIVE_EOF;
  }
  a.reset();
  ::close(fd);
  return is;
}

}  // namespace sg
