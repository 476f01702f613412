// Archives made in memory by libarchive's writer, for tests of what reads them.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace sg {

// An entry of an archive to make: a file (its bytes), a folder or a link.
struct Member {
  std::string path;
  std::string bytes;
  mode_t type = AE_IFREG;
  std::string link;       // a symbolic link's target
  std::string hard_link;  // the member whose file this one is too
};

struct Format {
  const char* name;
  int (*set_format)(struct archive*);
  const char* options;             // format options, or null
  int (*filter)(struct archive*);  // or null
};

const Format kZipStored{"zip stored", archive_write_set_format_zip, "zip:compression=store",
                        nullptr};
const Format kZipDeflated{"zip deflated", archive_write_set_format_zip, "zip:compression=deflate",
                          nullptr};
const Format k7z{"7z", archive_write_set_format_7zip, nullptr, nullptr};
const Format kZipCrypt{"zip with a password", archive_write_set_format_zip,
                       "zip:encryption=zipcrypt", nullptr};
const Format kTar{"tar", archive_write_set_format_pax_restricted, nullptr, nullptr};
const Format kTarGz{"tar.gz", archive_write_set_format_pax_restricted, nullptr,
                    archive_write_add_filter_gzip};
const Format kCpio{"cpio", archive_write_set_format_cpio_newc, nullptr, nullptr};
const Format k7zLzma2{"7z LZMA2", archive_write_set_format_7zip, "7zip:compression=lzma2", nullptr};
const Format k7zDeflate{"7z deflate", archive_write_set_format_7zip, "7zip:compression=deflate",
                        nullptr};

// An archive of the members, in memory, as libarchive writes it: names
// taken as UTF-8 (the writer converts them from this thread's locale).
inline std::vector<uint8_t> Make(const Format& format, const std::vector<Member>& members) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
  const locale_t before = uselocale(utf8);
  std::vector<uint8_t> out(size_t(8) << 20);
  size_t used = 0;
  struct archive* a = archive_write_new();
  format.set_format(a);
  if (format.filter) format.filter(a);
  if (format.options) {
    EXPECT_EQ(archive_write_set_options(a, format.options), ARCHIVE_OK);
  }
  if (format.set_format == archive_write_set_format_zip) archive_write_set_passphrase(a, "secret");
  EXPECT_EQ(archive_write_open_memory(a, out.data(), out.size(), &used), ARCHIVE_OK);
  for (const Member& m : members) {
    struct archive_entry* e = archive_entry_new();
    archive_entry_set_filetype(e, m.type);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_mtime(e, 946684800 + 3600, 0);
    if (m.type == AE_IFLNK) archive_entry_set_symlink(e, m.link.c_str());
    if (!m.hard_link.empty()) archive_entry_set_hardlink(e, m.hard_link.c_str());
    archive_entry_set_size(e, m.type == AE_IFREG ? la_int64_t(m.bytes.size()) : 0);
    archive_entry_set_pathname_utf8(e, m.path.c_str());
    EXPECT_GE(archive_write_header(a, e), ARCHIVE_WARN) << archive_error_string(a);
    if (m.type == AE_IFREG) archive_write_data(a, m.bytes.data(), m.bytes.size());
    archive_entry_free(e);
  }
  EXPECT_EQ(archive_write_close(a), ARCHIVE_OK) << archive_error_string(a);
  archive_write_free(a);
  uselocale(before);
  out.resize(used);
  return out;
}

// The same written to a host file.
inline void WriteArchive(const std::filesystem::path& file, const Format& format,
                         const std::vector<Member>& members) {
  std::vector<uint8_t> bytes = Make(format, members);
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The bytes as one stream of a filter of libarchive's writer
// (archive_write_add_filter_gzip ...).
inline std::string Compressed(int (*filter)(struct archive*), std::string_view bytes) {
  std::vector<char> out(bytes.size() + (size_t(1) << 16));
  size_t used = 0;
  struct archive* a = archive_write_new();
  archive_write_set_format_raw(a);
  filter(a);
  archive_write_set_bytes_in_last_block(a, 1);
  EXPECT_EQ(archive_write_open_memory(a, out.data(), out.size(), &used), ARCHIVE_OK);
  struct archive_entry* e = archive_entry_new();
  archive_entry_set_pathname(e, "data");
  archive_entry_set_filetype(e, AE_IFREG);
  EXPECT_GE(archive_write_header(a, e), ARCHIVE_WARN) << archive_error_string(a);
  archive_write_data(a, bytes.data(), bytes.size());
  archive_entry_free(e);
  EXPECT_EQ(archive_write_close(a), ARCHIVE_OK) << archive_error_string(a);
  archive_write_free(a);
  return std::string(out.data(), used);
}

// A tar header (ustar) of an entry, for tars whose data is too large to
// write out: its name, size and type ('0' a file, '1' a hard link to link).
inline std::string TarHeader(std::string_view name, uint64_t size, char type = '0',
                             std::string_view link = "") {
  std::string h(512, '\0');
  h.replace(0, name.size(), name);
  // width - 1 octal digits and a NUL.
  auto octal = [&](size_t at, size_t width, uint64_t value) {
    for (size_t i = width - 1; i-- > 0; value >>= 3) h[at + i] = char('0' + (value & 7));
  };
  octal(100, 8, 0644);
  octal(108, 8, 0);
  octal(116, 8, 0);
  octal(124, 12, size);
  octal(136, 12, 946684800);
  h[156] = type;
  h.replace(157, link.size(), link);
  h.replace(257, 8,
            std::string("ustar\0"
                        "00",
                        8));
  h.replace(148, 8, "        ");
  unsigned sum = 0;
  for (char c : h) sum += static_cast<unsigned char>(c);
  octal(148, 7, sum);
  return h;
}

// A 7z's CRCs made right again after its header was changed.
inline void Fix7zCrcs(std::vector<uint8_t>& z) {
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) z[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  uint64_t offset = 0, size = 0;
  for (int i = 7; i >= 0; --i) {
    offset = offset << 8 | z[12 + size_t(i)];
    size = size << 8 | z[20 + size_t(i)];
  }
  put32(28, uint32_t(crc32(0, z.data() + 32 + offset, uInt(size))));
  put32(8, uint32_t(crc32(0, z.data() + 12, 20)));
}

}  // namespace sg
