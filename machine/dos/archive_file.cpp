#include "dos/archive_file.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

#include "dos/archive_headers.h"
#include "dos/host_file.h"

namespace sg {

namespace {

using Support = int (*)(struct archive*);

// The formats of art packs and their kin, each read only where it was
// known without doubt (archive_headers.h). Not "all": the mtree reader
// opens host files that the archive names, and raw would take any file for
// one. Where a DOS made the pack, names that the archive does not say are
// Unicode are code page 437.
struct FormatReader {
  PackFormat format;
  Support support;
  const char* options;
};
constexpr FormatReader kFormats[] = {
    {PackFormat::kZip, archive_read_support_format_zip, "zip:hdrcharset=CP437"},
    {PackFormat::k7z, archive_read_support_format_7zip, nullptr},
    {PackFormat::kRar, archive_read_support_format_rar, "rar:hdrcharset=CP437"},
    {PackFormat::kRar, archive_read_support_format_rar5, nullptr},
    {PackFormat::kLha, archive_read_support_format_lha, "lha:hdrcharset=CP437"},
    {PackFormat::kTar, archive_read_support_format_tar, nullptr},
    {PackFormat::kCpio, archive_read_support_format_cpio, nullptr},
    {PackFormat::kCab, archive_read_support_format_cab, "cab:hdrcharset=CP437"},
    {PackFormat::kIso9660, archive_read_support_format_iso9660, nullptr},
};
// What a compressed pack holds.
constexpr PackFormat kInsideCompressed[] = {PackFormat::kTar, PackFormat::kCpio};
constexpr Support kFilters[] = {
    archive_read_support_filter_gzip, archive_read_support_filter_bzip2,
    archive_read_support_filter_xz,   archive_read_support_filter_zstd,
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

}  // namespace

// A zip's bytes while any of its entries waits for its first read, and what
// those reads have unpacked so far (against the bound of the whole archive).
// The reader of the last read is kept where it stopped: a batch reads a
// pack's entries in their order, each read going on from the one before in
// place of walking every header before its entry again.
struct ZipSource {
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  uint64_t unpacked = 0, bound = 0;
  ReadHandle reader;  // of bytes, or null
  uint32_t next = 0;  // the index of the entry whose header it reads next
};

namespace {

void AddFormat(struct archive* a, PackFormat format) {
  for (const FormatReader& f : kFormats) {
    if (f.format != format) continue;
    f.support(a);
    if (f.options) archive_read_set_options(a, f.options);
  }
}

// A reader of the one format the archive was known as.
ReadHandle NewReader(PackFormat format) {
  static const std::vector<Support> filters = [] {
    std::vector<Support> taken;
    for (Support f : kFilters)
      if (InProcess(f)) taken.push_back(f);
    return taken;
  }();
  ReadHandle a(archive_read_new());
  if (!a) return a;
  if (format == PackFormat::kCompressed) {
    for (PackFormat inside : kInsideCompressed) AddFormat(a.get(), inside);
    for (Support f : filters) f(a.get());
  } else {
    AddFormat(a.get(), format);
  }
  return a;
}

// libarchive spells names in the character set of the thread's locale: for
// its calls, this thread's is C.UTF-8 whatever the process's is, so that
// every name an archive gives in Unicode (a zip's UTF-8 flag, 7-Zip's
// UTF-16) comes out.
class Utf8Names {
 public:
  Utf8Names() {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    if (utf8) before_ = uselocale(utf8);
  }
  ~Utf8Names() {
    if (before_) uselocale(before_);
  }
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t before_ = locale_t(nullptr);
};

// libarchive's message, on one line.
std::string ErrorOf(struct archive* a) {
  const char* text = archive_error_string(a);
  std::string out = text ? text : "unreadable";
  while (!out.empty() && static_cast<unsigned char>(out.back()) <= ' ') out.pop_back();
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return out;
}

// A name as libarchive gives it: in UTF-8 where it could convert it; else
// its bytes, which no character set named (a tar made under another
// locale), as code page 437; none where it could not convert a name the
// archive says is Unicode.
std::optional<std::string> NameOf(const char* utf8, const char* raw) {
  if (utf8) return std::string(utf8);
  if (raw) return EntryName(raw, false);
  return std::nullopt;
}

ArchiveEntry FactsOf(struct archive_entry* e) {
  ArchiveEntry facts;
  facts.name = NameOf(archive_entry_pathname_utf8(e), archive_entry_pathname(e));
  const char* link_raw = archive_entry_hardlink(e);
  if (link_raw || archive_entry_hardlink_utf8(e))
    facts.hard_link = NameOf(archive_entry_hardlink_utf8(e), link_raw).value_or("");
  const mode_t type = archive_entry_filetype(e);
  facts.kind = facts.hard_link || type == AE_IFREG ? ArchiveEntry::kFile
               : type == AE_IFDIR                  ? ArchiveEntry::kFolder
                                                   : ArchiveEntry::kOther;
  facts.encrypted = archive_entry_is_encrypted(e);
  if (archive_entry_size_is_set(e))
    facts.size = uint64_t(std::max<la_int64_t>(archive_entry_size(e), 0));
  facts.mtime = archive_entry_mtime_is_set(e) ? archive_entry_mtime(e) : 0;
  return facts;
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

std::span<const uint8_t> Head(std::span<const uint8_t> bytes) {
  return bytes.first(std::min(bytes.size(), kHeadBytes));
}
std::span<const uint8_t> Tail(std::span<const uint8_t> bytes) {
  return bytes.last(std::min(bytes.size(), kTailBytes));
}

}  // namespace

// Walks the archive's entries once, keeping what the rules take. Every byte
// libarchive unpacks is unpacked here and counted, those of entries left
// out too: libarchive would otherwise unpack them uncounted to skip them.
class ArchiveReader {
 public:
  // bytes: what libarchive reads, kept by the caller for the reading.
  ArchiveReader(Archive& out, ArchiveRules& rules,
                const std::shared_ptr<const std::vector<uint8_t>>& bytes, PackFormat format,
                const ReadEnded& ended)
      : out_(out), rules_(rules), ended_(ended) {
    if (format != PackFormat::kZip) return;
    zip_ = std::make_shared<ZipSource>(ZipSource{bytes, 0, rules.limits().unpacked_bytes});
    directory_ = ZipDirectory(*bytes, rules.limits().entries);
    for (const ZipRecord& entry : directory_)
      if (std::string why = ZipDecoderRefused(*bytes, entry, rules); !why.empty() && entry.name)
        decoder_refused_.try_emplace(*entry.name, why);
  }

  // The entry at index of the archive, unpacked into file (at most its
  // stated size); why not, or "".
  static std::string Unpack(const ArchiveFile& file) {
    ZipSource& zip = *file.zip_;
    Utf8Names names;
    std::string why = UnpackFromReader(zip, file);
    // A reader that stopped short of its entry's end, or failed, starts
    // afresh for the next.
    if (!why.empty()) zip.reader.reset();
    return why;
  }

  static std::string UnpackFromReader(ZipSource& zip, const ArchiveFile& file) {
    if (!zip.reader || zip.next > file.index_) {
      zip.next = 0;
      zip.reader = NewReader(PackFormat::kZip);
      if (!zip.reader) return Damaged("no reader");
      if (archive_read_open_memory(zip.reader.get(), zip.bytes->data(), zip.bytes->size()) !=
          ARCHIVE_OK)
        return Damaged(ErrorOf(zip.reader.get()));
    }
    struct archive* a = zip.reader.get();
    struct archive_entry* entry = nullptr;
    for (; zip.next <= file.index_; ++zip.next)
      if (archive_read_next_header(a, &entry) < ARCHIVE_WARN) return Damaged(ErrorOf(a));
    file.bytes_.reserve(size_t(file.size_));
    uint8_t block[16384];
    for (;;) {
      la_ssize_t n = archive_read_data(a, block, sizeof block);
      if (n == 0) break;
      if (n < 0) return Damaged(ErrorOf(a));
      zip.unpacked += uint64_t(n);
      if (zip.unpacked > zip.bound) return UnpacksPast(zip.bound);
      if (file.bytes_.size() + uint64_t(n) > file.size_) return std::string(kPastItsSize);
      file.bytes_.insert(file.bytes_.end(), block, block + n);
    }
    if (file.bytes_.size() != file.size_) return std::string(kShortOfItsSize);
    return "";
  }

  uint32_t entries() const { return entries_; }

  // False when the reading was ended.
  bool Run(struct archive* a) {
    for (uint32_t index = 0;; ++index) {
      if (Ended()) return false;
      struct archive_entry* entry = nullptr;
      int rc = archive_read_next_header(a, &entry);
      if (rc == ARCHIVE_EOF) break;
      ++entries_;
      if (rc < ARCHIVE_WARN) {
        Problem(rules_.DamagedAfter(ErrorOf(a)));
        break;
      }
      const ArchiveEntry facts = FactsOf(entry);
      ArchiveRules::Verdict verdict = rules_.Admit(facts);
      bool go_on = true;
      switch (verdict.take) {
        case ArchiveRules::Take::kStop:
          if (!verdict.problem.entry.empty()) Problem(std::move(verdict.problem));
          go_on = false;
          break;
        case ArchiveRules::Take::kLeftOut:
          Problem(std::move(verdict.problem));
          go_on = Drain(a);
          break;
        case ArchiveRules::Take::kDone:
          go_on = Drain(a);
          break;
        case ArchiveRules::Take::kData:
          go_on = Take(a, facts, index);
          break;
      }
      if (!go_on) break;
    }
    if (Ended()) return false;
    // libarchive lists once the entries of a zip that point at one local
    // header: each of the others is named.
    if (zip_)
      for (const SharedData& shared : ZipEntriesSharingData(directory_)) {
        ArchiveRules::Verdict v =
            rules_.Admit({.name = shared.name, .shares_data_with = shared.first.value_or("")});
        if (!v.problem.entry.empty()) Problem(std::move(v.problem));
        if (v.take == ArchiveRules::Take::kStop) break;
      }
    out_.bytes_kept_ = rules_.bytes_kept();
    out_.folders_ = rules_.TakeFolders();
    return true;
  }

 private:
  void Problem(ArchiveProblem p) { out_.problems_.push_back(std::move(p)); }
  // Once asked to end, ended for good.
  bool Ended() {
    ended_now_ = ended_now_ || (ended_ && ended_());
    return ended_now_;
  }

  // Counts what was unpacked; false (with the problem) past the bound.
  bool Count(uint64_t bytes) {
    if (std::optional<ArchiveProblem> stop = rules_.Unpacked(bytes)) {
      Problem(std::move(*stop));
      return false;
    }
    return true;
  }

  // The rest of the entry's data read and counted; false when no entry
  // after it can be read. A zip's entries are reached without unpacking.
  bool Drain(struct archive* a) {
    if (zip_) return true;
    uint8_t block[16384];
    for (;;) {
      if (Ended()) return false;
      la_ssize_t n = archive_read_data(a, block, sizeof block);
      if (n == 0) return true;
      if (n < 0) {
        if (n != ARCHIVE_FATAL) return true;
        Problem(rules_.DamagedAfter(ErrorOf(a)));
        return false;
      }
      if (!Count(uint64_t(n))) return false;
    }
  }

  // A file the rules take: a zip's waits for its first read, its stated
  // size taken against the bounds; another's is unpacked now.
  bool Take(struct archive* a, const ArchiveEntry& facts, uint32_t index) {
    auto file = std::make_shared<ArchiveFile>();
    if (auto refused = facts.name ? decoder_refused_.find(*facts.name) : decoder_refused_.end();
        refused != decoder_refused_.end()) {
      Problem(rules_.LeftOut(refused->second));
      return true;
    }
    if (zip_ && facts.size) {
      file->size_ = *facts.size;
      file->zip_ = zip_;
      file->index_ = index;
      const uint64_t size = file->size_;
      rules_.Keep(std::move(file), size);
      return true;
    }
    const uint64_t room = rules_.Room();
    std::vector<uint8_t>& bytes = file->bytes_;
    if (facts.size) bytes.reserve(size_t(std::min(*facts.size, room)));
    uint8_t block[16384];
    for (;;) {
      if (Ended()) return false;
      la_ssize_t n = archive_read_data(a, block, sizeof block);
      if (n == 0) break;
      if (n < 0) {
        Problem(rules_.LeftOut(Damaged(ErrorOf(a))));
        return n != ARCHIVE_FATAL;
      }
      if (!Count(uint64_t(n))) return false;
      if (bytes.size() + uint64_t(n) > room) {
        Problem(rules_.Outgrown(bytes.size() + uint64_t(n)));
        return Drain(a);
      }
      bytes.insert(bytes.end(), block, block + n);
    }
    file->size_ = bytes.size();
    file->read_ = true;
    const uint64_t size = file->size_;
    rules_.Keep(std::move(file), size);
    return true;
  }

  Archive& out_;
  ArchiveRules& rules_;
  const ReadEnded& ended_;
  bool ended_now_ = false;
  std::shared_ptr<ZipSource> zip_;    // for a zip's files to unpack later
  std::vector<ZipRecord> directory_;  // a zip's central directory
  // A zip's entries whose decoder would set aside too much, by name: why.
  std::map<std::string, std::string, std::less<>> decoder_refused_;
  uint32_t entries_ = 0;  // read
};

std::optional<Archive> Archive::Read(std::span<const uint8_t> bytes, std::string name,
                                     std::string* error, const ArchiveLimits& limits,
                                     const ReadEnded& ended) {
  return Read(std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end()),
              std::move(name), error, limits, ended);
}

const std::vector<uint8_t>* ArchiveFile::Bytes(std::string* why) const {
  if (!read_) {
    read_ = true;
    why_ = ArchiveReader::Unpack(*this);
    zip_.reset();
    if (!why_.empty()) bytes_ = {};
  }
  if (why) *why = why_;
  return why_.empty() ? &bytes_ : nullptr;
}

// The archive is kept while any of its files waits for its first read.
std::optional<Archive> Archive::Read(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                     std::string name, std::string* error,
                                     const ArchiveLimits& limits, const ReadEnded& ended) {
  auto fail = [&](const std::string& why) {
    if (error) *error = name + ": " + why;
    return std::nullopt;
  };
  ArchiveRules rules(limits);
  if (std::string why = rules.Refused(bytes->size()); !why.empty()) return fail(why);
  const PackFormat format = FormatOf(Head(*bytes), Tail(*bytes));
  if (format == PackFormat::kNone)
    return fail("not an archive that can be read (not one of the formats of packs)");
  if (std::optional<HeaderRefusal> refused = RefusedByHeaders(format, *bytes, rules))
    return fail(refused->why);
  Utf8Names names;
  ReadHandle a = NewReader(format);
  if (!a || archive_read_open_memory(a.get(), bytes->data(), bytes->size()) != ARCHIVE_OK)
    return fail("not an archive that can be read (" + (a ? ErrorOf(a.get()) : "") + ")");
  Archive archive;
  archive.name_ = name;
  ArchiveReader reader(archive, rules, bytes, format, ended);
  if (!reader.Run(a.get())) return fail("its reading was ended");
  // A compressed stream is known by what is inside: of an empty tar, nothing.
  if (format == PackFormat::kCompressed && reader.entries() == 0)
    return fail("not an archive that can be read (a compressed stream with no entry in it)");
  return archive;
}

std::optional<Archive> Archive::Open(const std::filesystem::path& file, std::string* error,
                                     const ArchiveLimits& limits, const ReadEnded& ended) {
  std::string name = file.filename().string();
  auto fail = [&](std::string why) {
    if (error) *error = file.string() + ": " + why;
    return std::nullopt;
  };
  struct stat st;
  int fd = OpenRegular(file, st);
  if (fd < 0) return fail(errno == EINVAL ? "not a regular file" : std::strerror(errno));
  if (std::string why = ArchiveRules(limits).Refused(uint64_t(st.st_size)); !why.empty()) {
    ::close(fd);
    return fail(why);
  }
  // Read once, whole: libarchive then seeks in memory, and a file that
  // changes meanwhile cannot make it read past what was taken.
  auto bytes = std::make_shared<std::vector<uint8_t>>(size_t(st.st_size));
  size_t done = ReadAll(fd, *bytes).bytes;
  int read_errno = errno;
  ::close(fd);
  if (done < bytes->size()) return fail(done ? "cut short while read" : std::strerror(read_errno));
  std::optional<Archive> archive = Read(std::move(bytes), name, error, limits, ended);
  if (!archive && error) *error = file.string() + error->substr(name.size());
  return archive;
}

bool IsArchive(const std::filesystem::path& file) {
  struct stat st;
  int fd = OpenRegular(file, st);
  if (fd < 0) return false;
  const uint64_t size = uint64_t(st.st_size);
  std::vector<uint8_t> head(size_t(std::min<uint64_t>(size, kHeadBytes)));
  std::vector<uint8_t> tail(size_t(std::min<uint64_t>(size, kTailBytes)));
  bool read = ReadAllAt(fd, 0, head).bytes == head.size() &&
              ReadAllAt(fd, size - tail.size(), tail).bytes == tail.size();
  PackFormat format = read ? FormatOf(head, tail) : PackFormat::kNone;
  // A compressed stream is a pack where a tar's or a cpio's first entry is
  // inside, and its first block's decoder is within the bounds.
  bool is = format != PackFormat::kNone;
  if (format == PackFormat::kCompressed) {
    is = !RefusedByHead(head, ArchiveRules());
    Utf8Names names;
    ReadHandle a = NewReader(format);
    SizedRead stream(fd, size);
    struct archive_entry* entry = nullptr;
    if (is && a && stream.Open(a.get()) == ARCHIVE_OK) {
      const int rc = archive_read_next_header(a.get(), &entry);
      is = rc == ARCHIVE_OK || rc == ARCHIVE_WARN;
    } else {
      is = false;
    }
  }
  ::close(fd);
  return is;
}

}  // namespace sg
