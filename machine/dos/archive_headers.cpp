#include "dos/archive_headers.h"

#include <lzma.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>

namespace sg {
namespace {

using Bytes = std::span<const uint8_t>;

bool StartsWith(Bytes bytes, std::string_view magic, size_t at = 0) {
  return bytes.size() >= at + magic.size() &&
         std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
}

uint32_t Le32(Bytes b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}
uint64_t Le64(Bytes b, size_t at) {
  return uint64_t(Le32(b, at)) | uint64_t(Le32(b, at + 4)) << 32;
}
uint16_t Le16(Bytes b, size_t at) {
  return uint16_t(b[at] | b[at + 1] << 8);
}

// A zip's end record: in its last 22 bytes and comment's room.
std::optional<size_t> ZipEnd(Bytes bytes) {
  if (bytes.size() < 22) return std::nullopt;
  for (size_t at = bytes.size() - 22;; --at) {
    if (StartsWith(bytes.subspan(at), "PK\5\6")) return at;
    if (at == 0 || bytes.size() - at >= kTailBytes) return std::nullopt;
  }
}

// A tar header: a name, and the checksum of its 512 bytes (its own field
// counted as blanks) in octal, as every tar writes it.
bool IsTarHeader(Bytes head) {
  if (head.size() < 512 || head[0] == 0) return false;
  uint32_t stated = 0;
  size_t i = 148;
  while (i < 156 && head[i] == ' ') ++i;
  size_t digits = 0;
  for (; i < 156 && head[i] >= '0' && head[i] <= '7'; ++i, ++digits)
    stated = stated * 8 + uint32_t(head[i] - '0');
  if (digits == 0 || (i < 156 && head[i] != ' ' && head[i] != 0)) return false;
  uint32_t sum = 0;
  int32_t signed_sum = 0;
  for (size_t k = 0; k < 512; ++k) {
    const uint8_t b = k >= 148 && k < 156 ? uint8_t(' ') : head[k];
    sum += b;
    signed_sum += int8_t(b);
  }
  return stated == sum || int64_t(stated) == signed_sum;
}

// ---- 7-Zip: its headers, far enough to see every decoder and block.

constexpr uint8_t kEnd = 0x00, kHeader = 0x01, kArchiveProperties = 0x02,
                  kAdditionalStreamsInfo = 0x03, kMainStreamsInfo = 0x04, kPackInfo = 0x06,
                  kUnpackInfo = 0x07, kSize = 0x09, kCrc = 0x0A, kFolder = 0x0B,
                  kCodersUnpackSize = 0x0C, kEncodedHeader = 0x17;

// The bytes of a header as 7-Zip's numbers and fields read them; any read
// past its end makes it bad and reads as 0 from then on.
class Reader {
 public:
  explicit Reader(Bytes bytes) : bytes_(bytes) {}
  bool bad() const { return bad_; }
  size_t left() const { return bad_ ? 0 : bytes_.size() - at_; }
  uint8_t Byte() {
    if (left() < 1) return Fail();
    return bytes_[at_++];
  }
  Bytes Take(uint64_t n) {
    if (left() < n) return Fail(), Bytes();
    Bytes out = bytes_.subspan(at_, size_t(n));
    at_ += size_t(n);
    return out;
  }
  // A NUMBER: the first byte's leading ones count the bytes that follow.
  uint64_t Number() {
    const uint8_t first = Byte();
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
      const uint8_t mask = uint8_t(0x80 >> i);
      if ((first & mask) == 0) return value | uint64_t(first & (mask - 1)) << (8 * i);
      value |= uint64_t(Byte()) << (8 * i);
    }
    return value;
  }
  // A count of things that take at least a byte each: never more than is left.
  uint64_t Count() {
    uint64_t n = Number();
    if (n > left()) Fail();
    return bad_ ? 0 : n;
  }
  void Skip(uint64_t n) { Take(n); }

 private:
  uint8_t Fail() {
    bad_ = true;
    return 0;
  }
  Bytes bytes_;
  size_t at_ = 0;
  bool bad_ = false;
};

struct Coder {
  std::vector<uint8_t> id;
  Bytes properties;
};
struct Folder {
  std::vector<Coder> coders;
  std::vector<uint64_t> unpack_sizes;  // of each coder's output
};
struct StreamsInfo {
  uint64_t pack_position = 0;
  std::vector<uint64_t> pack_sizes;
  std::vector<Folder> folders;
};

bool Is(const Coder& c, std::initializer_list<uint8_t> id) {
  return std::equal(c.id.begin(), c.id.end(), id.begin(), id.end());
}
const std::initializer_list<uint8_t> kLzma = {3, 1, 1}, kLzma2 = {0x21}, kPpmd = {3, 4, 1},
                                     kAes = {6, 0xF1, 7, 1};

// The dictionary an LZMA2 coder's property byte gives.
uint64_t Lzma2Dictionary(uint8_t code) {
  if (code >= 40) return 0xFFFFFFFFu;
  return uint64_t(2 | (code & 1)) << (code / 2 + 11);
}

bool ReadDigests(Reader& r, uint64_t count) {
  const bool all = r.Byte() != 0;
  uint64_t defined = count;
  if (!all) {
    defined = 0;
    Bytes bits = r.Take((count + 7) / 8);
    for (uint64_t i = 0; i < count && !r.bad(); ++i) defined += (bits[i / 8] >> (7 - i % 8)) & 1;
  }
  r.Skip(4 * defined);
  return !r.bad();
}

bool ReadFolder(Reader& r, Folder& f) {
  const uint64_t coders = r.Count();
  uint64_t ins = 0, outs = 0;
  for (uint64_t i = 0; i < coders && !r.bad(); ++i) {
    const uint8_t flags = r.Byte();
    if (flags & 0x80) return false;  // alternative methods: never written
    Coder c;
    Bytes id = r.Take(flags & 0x0F);
    c.id.assign(id.begin(), id.end());
    uint64_t in = 1, out = 1;
    if (flags & 0x10) {
      in = r.Count();
      out = r.Count();
    }
    if (flags & 0x20) c.properties = r.Take(r.Count());
    ins += in;
    outs += out;
    f.coders.push_back(std::move(c));
  }
  if (r.bad() || outs == 0 || ins + 1 < outs) return false;
  for (uint64_t i = 0; i + 1 < outs; ++i) r.Number(), r.Number();  // bind pairs
  const uint64_t packed = ins - (outs - 1);
  if (packed > 1)
    for (uint64_t i = 0; i < packed; ++i) r.Number();
  f.unpack_sizes.resize(size_t(outs));
  return !r.bad();
}

// Up to and with the folders and their sizes; what follows them (the
// substreams) is not needed and is not read.
bool ReadStreamsInfo(Reader& r, StreamsInfo& s) {
  for (;;) {
    const uint64_t id = r.Number();
    if (r.bad()) return false;
    if (id == kEnd) return true;
    if (id == kPackInfo) {
      s.pack_position = r.Number();
      s.pack_sizes.resize(size_t(r.Count()));
      for (uint64_t sub; (sub = r.Number()) != kEnd && !r.bad();) {
        if (sub == kSize) {
          for (uint64_t& size : s.pack_sizes) size = r.Number();
        } else if (sub == kCrc) {
          if (!ReadDigests(r, s.pack_sizes.size())) return false;
        } else {
          return false;
        }
      }
    } else if (id == kUnpackInfo) {
      if (r.Number() != kFolder) return false;
      s.folders.resize(size_t(r.Count()));
      if (r.Byte() != 0) return false;  // folders kept elsewhere: never written
      for (Folder& f : s.folders)
        if (!ReadFolder(r, f)) return false;
      if (r.Number() != kCodersUnpackSize) return false;
      for (Folder& f : s.folders)
        for (uint64_t& size : f.unpack_sizes) size = r.Number();
      return !r.bad();
    } else {
      return false;
    }
  }
}

std::optional<HeaderRefusal> Refuse(std::string why) {
  return HeaderRefusal{std::move(why)};
}

// A folder whose decoders or blocks are larger than the rules allow.
std::optional<HeaderRefusal> RefusedFolder(const Folder& f, const ArchiveRules& rules) {
  for (const Coder& c : f.coders) {
    std::string why;
    if (Is(c, kAes)) return Refuse("encrypted, its list of files too");
    if (Is(c, kLzma) && c.properties.size() >= 5)
      why = rules.DecoderRefused(Le32(c.properties, 1), "a dictionary");
    else if (Is(c, kLzma2) && c.properties.size() >= 1)
      why = rules.DecoderRefused(Lzma2Dictionary(c.properties[0]), "a dictionary");
    else if (Is(c, kPpmd) && c.properties.size() >= 5)
      why = rules.DecoderRefused(Le32(c.properties, 1), "a model");
    if (!why.empty()) return Refuse(why);
  }
  for (uint64_t size : f.unpack_sizes)
    if (size > rules.limits().unpacked_bytes)
      return Refuse(
          "a block that unpacks to " + std::to_string(size >> 20) + " MB at once, more than the " +
          std::to_string(rules.limits().unpacked_bytes >> 20) + " MB an archive may unpack");
  return std::nullopt;
}

const HeaderRefusal kBad7z{"a 7-Zip header that cannot be read"};

// The header packed as its streams info says: LZMA or LZMA2 alone, which is
// what 7-Zip and its kin write.
std::optional<std::vector<uint8_t>> UnpackHeader(Bytes archive, const StreamsInfo& s) {
  if (s.folders.size() != 1 || s.pack_sizes.size() != 1) return std::nullopt;
  const Folder& f = s.folders[0];
  const uint64_t start = 32 + s.pack_position, size = f.unpack_sizes[0];
  if (f.coders.size() != 1 || start > archive.size() || s.pack_sizes[0] > archive.size() - start ||
      size > (uint64_t(16) << 20))
    return std::nullopt;
  const Coder& c = f.coders[0];
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::vector<uint8_t> props(c.properties.begin(), c.properties.end());
  // LZMA has no end mark here: its output ends where the header's size says.
  if (Is(c, kLzma2))
    filters[0].id = LZMA_FILTER_LZMA2;
  else if (!Is(c, kLzma) || props.size() != 5)
    return std::nullopt;
  if (lzma_properties_decode(&filters[0], nullptr, props.data(), props.size()) != LZMA_OK)
    return std::nullopt;
  void* options = filters[0].options;
  std::vector<uint8_t> out(static_cast<size_t>(size));
  size_t in_pos = 0, out_pos = 0;
  const lzma_ret ret =
      lzma_raw_buffer_decode(filters, nullptr, archive.data() + start, &in_pos,
                             size_t(s.pack_sizes[0]), out.data(), &out_pos, out.size());
  free(options);
  if ((ret != LZMA_OK && ret != LZMA_STREAM_END) || out_pos != out.size()) return std::nullopt;
  return out;
}

std::optional<HeaderRefusal> Refused7z(Bytes archive, const ArchiveRules& rules) {
  if (archive.size() < 32) return kBad7z;
  const uint64_t offset = Le64(archive, 12), size = Le64(archive, 20);
  if (offset > archive.size() - 32 || size > archive.size() - 32 - offset) return kBad7z;
  if (size == 0) return std::nullopt;  // an empty archive
  Reader r(archive.subspan(size_t(32 + offset), size_t(size)));
  std::vector<uint8_t> unpacked;
  if (r.Byte() == kEncodedHeader) {
    StreamsInfo s;
    if (!ReadStreamsInfo(r, s) || s.folders.empty()) return kBad7z;
    for (const Folder& f : s.folders)
      if (auto refused = RefusedFolder(f, rules)) return refused;
    std::optional<std::vector<uint8_t>> header = UnpackHeader(archive, s);
    if (!header) return Refuse("a 7-Zip header packed in a way that is not read here");
    unpacked = std::move(*header);
    r = Reader(unpacked);
    if (r.Byte() != kHeader) return kBad7z;
  } else if (r.bad()) {
    return kBad7z;
  }
  // The plain header: its properties, then its streams.
  for (uint64_t id; (id = r.Number()) != kEnd;) {
    if (r.bad()) return kBad7z;
    if (id == kArchiveProperties) {
      for (uint64_t type; (type = r.Number()) != kEnd && !r.bad();) r.Skip(r.Count());
    } else if (id == kAdditionalStreamsInfo || id == kMainStreamsInfo) {
      StreamsInfo s;
      if (!ReadStreamsInfo(r, s)) return kBad7z;
      for (const Folder& f : s.folders)
        if (auto refused = RefusedFolder(f, rules)) return refused;
      if (id == kMainStreamsInfo) return std::nullopt;  // the files' list follows: no decoder there
    } else {
      return std::nullopt;  // no streams: the files are all empty
    }
  }
  return std::nullopt;
}

// ---- xz: each block of each stream, by the stream's index.

// The block whose header begins `block`: bad where it cannot be read.
std::optional<HeaderRefusal> RefusedXzBlock(Bytes block, lzma_check check,
                                            const ArchiveRules& rules) {
  lzma_filter filters[LZMA_FILTERS_MAX + 1];
  lzma_block header{};
  header.version = 1;
  header.check = check;
  header.filters = filters;
  if (block.empty()) return HeaderRefusal{"an xz block that cannot be read"};
  header.header_size = lzma_block_header_size_decode(block[0]);
  if (header.header_size > block.size() ||
      lzma_block_header_decode(&header, nullptr, block.data()) != LZMA_OK)
    return HeaderRefusal{"an xz block that cannot be read"};
  const uint64_t need = lzma_raw_decoder_memusage(filters);
  for (size_t i = 0; filters[i].id != LZMA_VLI_UNKNOWN; ++i) free(filters[i].options);
  std::string why = rules.DecoderRefused(need, "a decoder");
  if (!why.empty()) return HeaderRefusal{why};
  return std::nullopt;
}

std::optional<HeaderRefusal> RefusedXz(Bytes xz, const ArchiveRules& rules) {
  const HeaderRefusal bad{"an xz stream whose index cannot be read"};
  size_t end = xz.size();
  while (end > 0) {
    while (end >= 4 && Le32(xz, end - 4) == 0) end -= 4;  // stream padding
    if (end < 2 * LZMA_STREAM_HEADER_SIZE) return bad;
    lzma_stream_flags footer;
    if (lzma_stream_footer_decode(&footer, xz.data() + end - LZMA_STREAM_HEADER_SIZE) != LZMA_OK ||
        footer.backward_size > end - 2 * LZMA_STREAM_HEADER_SIZE)
      return bad;
    const size_t index_at = end - LZMA_STREAM_HEADER_SIZE - size_t(footer.backward_size);
    lzma_index* index = nullptr;
    uint64_t memlimit = uint64_t(64) << 20;
    size_t in_pos = 0;
    if (lzma_index_buffer_decode(&index, &memlimit, nullptr, xz.data() + index_at, &in_pos,
                                 size_t(footer.backward_size)) != LZMA_OK)
      return bad;
    const lzma_vli stream_size = lzma_index_stream_size(index);
    std::optional<HeaderRefusal> refused;
    if (stream_size > end) refused = bad;
    const size_t start = end - size_t(std::min<lzma_vli>(stream_size, end));
    lzma_index_iter it;
    lzma_index_iter_init(&it, index);
    while (!refused && !lzma_index_iter_next(&it, LZMA_INDEX_ITER_BLOCK)) {
      const uint64_t at = start + it.block.compressed_stream_offset;
      if (at >= end) {
        refused = bad;
        break;
      }
      refused = RefusedXzBlock(xz.subspan(size_t(at), size_t(end - at)), footer.check, rules);
    }
    lzma_index_end(index, nullptr);
    if (refused) return refused;
    end = start;
  }
  return std::nullopt;
}

}  // namespace

PackFormat FormatOf(Bytes head, Bytes tail) {
  if (StartsWith(head, "PK\3\4") || StartsWith(head, "PK\5\6"))
    return ZipEnd(tail) ? PackFormat::kZip : PackFormat::kNone;
  if (StartsWith(head, "7z\xBC\xAF\x27\x1C")) return PackFormat::k7z;
  if (StartsWith(head, "Rar!\x1A\x07\x00") || StartsWith(head, "Rar!\x1A\x07\x01\x00"))
    return PackFormat::kRar;
  if (StartsWith(head, "MSCF\0\0\0\0")) return PackFormat::kCab;
  // "-lh5-" and the like after the header's size and checksum.
  if (head.size() >= 22 && head[2] == '-' && head[3] == 'l' && (head[4] == 'h' || head[4] == 'z') &&
      head[6] == '-' && head[20] <= 3)
    return PackFormat::kLha;
  if (StartsWith(head, "070701") || StartsWith(head, "070702") || StartsWith(head, "070707") ||
      StartsWith(head, "\xC7\x71") || StartsWith(head, "\x71\xC7"))
    return PackFormat::kCpio;
  if (StartsWith(head, "CD001", 0x8001)) return PackFormat::kIso9660;
  if (IsTarHeader(head)) return PackFormat::kTar;
  if (StartsWith(head, "\x1F\x8B\x08") || StartsWith(head, "BZh") ||
      StartsWith(head,
                 "\xFD"
                 "7zXZ\0") ||
      StartsWith(head, "\x28\xB5\x2F\xFD") || StartsWith(head, "\x04\x22\x4D\x18") ||
      StartsWith(head, "\x1F\x9D"))
    return PackFormat::kCompressed;
  return PackFormat::kNone;
}

std::optional<HeaderRefusal> RefusedByHeaders(PackFormat format, Bytes archive,
                                              const ArchiveRules& rules) {
  if (format == PackFormat::k7z) return Refused7z(archive, rules);
  if (format == PackFormat::kCompressed && StartsWith(archive,
                                                      "\xFD"
                                                      "7zXZ\0"))
    return RefusedXz(archive, rules);
  return std::nullopt;
}

std::optional<HeaderRefusal> RefusedByHead(Bytes head, const ArchiveRules& rules) {
  lzma_stream_flags flags;
  if (!StartsWith(head,
                  "\xFD"
                  "7zXZ\0") ||
      head.size() < LZMA_STREAM_HEADER_SIZE ||
      lzma_stream_header_decode(&flags, head.data()) != LZMA_OK)
    return std::nullopt;
  // An empty stream has its index where a block would be.
  if (head.size() > LZMA_STREAM_HEADER_SIZE && head[LZMA_STREAM_HEADER_SIZE] == 0)
    return std::nullopt;
  return RefusedXzBlock(head.subspan(LZMA_STREAM_HEADER_SIZE), flags.check, rules);
}

std::vector<ZipRecord> ZipDirectory(Bytes zip, uint32_t max_entries) {
  std::vector<ZipRecord> out;
  std::optional<size_t> end = ZipEnd(zip);
  if (!end || *end + 22 > zip.size()) return out;
  const uint32_t count = std::min<uint32_t>(Le16(zip, *end + 10), max_entries);
  size_t at = Le32(zip, *end + 16);
  for (uint32_t i = 0; i < count; ++i) {
    if (at + 46 > zip.size() || Le32(zip, at) != 0x02014B50) break;
    const uint16_t flags = Le16(zip, at + 8), name_length = Le16(zip, at + 28),
                   extra_length = Le16(zip, at + 30), comment_length = Le16(zip, at + 32);
    if (at + 46 + name_length + extra_length > zip.size()) break;
    auto text = [&](size_t from, size_t n) {
      return std::string_view(reinterpret_cast<const char*>(zip.data() + from), n);
    };
    out.push_back({ZipEntryName(text(at + 46, name_length), flags & 0x800,
                                text(at + 46 + name_length, extra_length)),
                   Le32(zip, at + 42), Le16(zip, at + 10), Le32(zip, at + 20)});
    at += 46 + size_t(name_length) + extra_length + comment_length;
  }
  return out;
}

std::vector<SharedData> ZipEntriesSharingData(const std::vector<ZipRecord>& directory) {
  std::vector<SharedData> out;
  std::map<uint32_t, size_t> first_at;  // local header offset: the entry that names it first
  for (size_t i = 0; i < directory.size(); ++i) {
    auto [first, fresh] = first_at.try_emplace(directory[i].local, i);
    if (!fresh) out.push_back({directory[i].name, directory[first->second].name});
  }
  return out;
}

std::string ZipDecoderRefused(Bytes zip, const ZipRecord& entry, const ArchiveRules& rules) {
  constexpr uint16_t kLzma = 14, kXz = 95, kPpmd = 98;
  if (entry.method != kLzma && entry.method != kXz && entry.method != kPpmd) return "";
  const size_t local = entry.local;
  if (local + 30 > zip.size() || Le32(zip, local) != 0x04034B50) return "";  // libarchive says
  const size_t data = local + 30 + Le16(zip, local + 26) + Le16(zip, local + 28);
  if (data > zip.size()) return "";
  const Bytes d = zip.subspan(data, std::min<size_t>(entry.packed, zip.size() - data));
  // LZMA: its SDK's version, the size of its properties, then those: a
  // byte and the dictionary. PPMd: a word whose bits 4-11 are the memory
  // in megabytes, less one. XZ: a stream.
  if (entry.method == kLzma)
    return d.size() >= 9 ? rules.DecoderRefused(Le32(d, 5), "a dictionary") : "";
  if (entry.method == kPpmd)
    return d.size() >= 2
               ? rules.DecoderRefused(uint64_t(((Le16(d, 0) >> 4) & 0xFF) + 1) << 20, "a model")
               : "";
  std::optional<HeaderRefusal> refused = RefusedXz(d, rules);
  return refused ? refused->why : "";
}

}  // namespace sg
