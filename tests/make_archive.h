// Archives made in memory by libarchive's writer, for tests of what reads them.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace sg {

// An entry of an archive to make: a file (its bytes), a folder or a link.
struct Member {
  std::string path;
  std::string bytes;
  mode_t type = AE_IFREG;
  std::string link;  // a symbolic link's target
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

// An archive of the members, in memory, as libarchive writes it.
inline std::vector<uint8_t> Make(const Format& format, const std::vector<Member>& members) {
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
    archive_entry_set_pathname(e, m.path.c_str());
    archive_entry_set_filetype(e, m.type);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_mtime(e, 946684800 + 3600, 0);
    if (m.type == AE_IFLNK) archive_entry_set_symlink(e, m.link.c_str());
    archive_entry_set_size(e, m.type == AE_IFREG ? la_int64_t(m.bytes.size()) : 0);
    EXPECT_GE(archive_write_header(a, e), ARCHIVE_WARN) << archive_error_string(a);
    if (m.type == AE_IFREG) archive_write_data(a, m.bytes.data(), m.bytes.size());
    archive_entry_free(e);
  }
  EXPECT_EQ(archive_write_close(a), ARCHIVE_OK) << archive_error_string(a);
  archive_write_free(a);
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

}  // namespace sg
