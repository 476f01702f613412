// Hostile packs made from a few bytes by libarchive's writer and a little
// patching: gigabytes of zeros, dictionaries and blocks larger than the
// bounds, encrypted headers, entries sharing their data, hard links. For the
// tests of the archive reader and of the front ends that read packs.
#pragma once

#include <archive.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "make_archive.h"

namespace sg {

inline std::vector<uint8_t> Bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

// The stream of a filter made of pieces, each compressed on its own (gzip,
// bzip2 and xz read such a stream as their concatenation): gigabytes of
// zeros from a few bytes.
inline std::vector<uint8_t> Streamed(int (*filter)(struct archive*),
                                     const std::vector<std::string>& pieces, int zero_megabytes) {
  std::string out = Compressed(filter, pieces[0]);
  const std::string megabyte = Compressed(filter, std::string(1 << 20, '\0'));
  for (int i = 0; i < zero_megabytes; ++i) out += megabyte;
  for (size_t i = 1; i < pieces.size(); ++i) out += Compressed(filter, pieces[i]);
  return Bytes(out);
}

// The xz stream's first block asks for a dictionary of `code` (LZMA2's
// property byte): the byte changed and the block header's CRC-32 made right.
inline std::vector<uint8_t> XzDictionary(std::vector<uint8_t> xz, uint8_t code) {
  const size_t block = 12, header = (size_t(xz[block]) + 1) * 4;
  const uint8_t flags = xz[block + 1];
  size_t at = block + 2 + ((flags & 0x40) ? 8 : 0) + ((flags & 0x80) ? 8 : 0);
  // Sizes are variable-length: find the LZMA2 filter's id and property size.
  while (at + 2 < block + header && !(xz[at] == 0x21 && xz[at + 1] == 1)) ++at;
  EXPECT_LT(at + 2, block + header);
  xz[at + 2] = code;
  const uint32_t crc = uint32_t(crc32(0, xz.data() + block, uInt(header - 4)));
  for (int i = 0; i < 4; ++i) xz[block + header - 4 + size_t(i)] = uint8_t(crc >> (8 * i));
  return xz;
}

// 7-Zip's LZMA2 property byte of a dictionary of 1536 MB.
constexpr uint8_t kLzma2Dictionary1536 = 37;

// A 7z whose LZMA2 coder (a plain header) asks for the dictionary of code.
inline std::vector<uint8_t> SevenZipDictionary(std::vector<uint8_t> z, uint8_t code) {
  uint64_t offset = 0;
  for (int i = 7; i >= 0; --i) offset = offset << 8 | z[12 + size_t(i)];
  std::string_view all(reinterpret_cast<const char*>(z.data()), z.size());
  // The coder: flags 21h (id of 1 byte, with properties), id 21h, 1 byte.
  size_t at = all.find("\x21\x21\x01", 32 + offset);
  if (at == std::string_view::npos) {
    ADD_FAILURE() << "no LZMA2 coder in the header";
    return z;
  }
  z[at + 3] = code;
  Fix7zCrcs(z);
  return z;
}

// A 7z whose header is packed by LZMA with the given dictionary (the
// encoded header's coder, which is in the clear).
inline std::vector<uint8_t> SevenZipHeaderDictionary(std::vector<uint8_t> z, uint32_t dictionary) {
  uint64_t offset = 0;
  for (int i = 7; i >= 0; --i) offset = offset << 8 | z[12 + size_t(i)];
  EXPECT_EQ(z[32 + offset], 0x17) << "an encoded header";
  std::string_view all(reinterpret_cast<const char*>(z.data()), z.size());
  size_t at = all.find(std::string("\x23\x03\x01\x01\x05", 5), 32 + offset);  // LZMA, 5 bytes
  if (at == std::string_view::npos) {
    ADD_FAILURE() << "no LZMA coder in the header";
    return z;
  }
  for (int i = 0; i < 4; ++i) z[at + 6 + size_t(i)] = uint8_t(dictionary >> (8 * i));
  Fix7zCrcs(z);
  return z;
}

// A 7z whose header is packed and encrypted: AES before anything else.
inline std::vector<uint8_t> SevenZipEncryptedHeader() {
  std::string z = "7z\xBC\xAF\x27\x1C" + std::string("\0\4", 2) + std::string(24, '\0');
  z += std::string(16, '\x5A');  // what AES would have made of the header
  const std::string header = std::string(
      "\x17\x06\x00\x01\x09\x10\x00\x07\x0B\x01\x00\x01\x04\x06\xF1\x07\x01\x0C\x20"
      "\x00\x00",
      21);
  z += header;
  std::vector<uint8_t> bytes = Bytes(z);
  bytes[12] = 16;  // the header's offset after the signature's 32 bytes
  bytes[20] = uint8_t(header.size());
  Fix7zCrcs(bytes);
  return bytes;
}

// A zip of one entry whose central directory names its local header
// `count` times over, each time by another name.
inline std::vector<uint8_t> ZipSharingOneEntry(int count, const std::string& data) {
  std::vector<uint8_t> one = Make(kZipDeflated, {{"X0.ANS", data}});
  std::string z(one.begin(), one.end());
  const size_t cd = z.find("PK\1\2"), end = z.find("PK\5\6");
  const std::string entry = z.substr(cd, end - cd), local = z.substr(0, cd);
  std::string directory;
  for (int i = 0; i < count; ++i) {
    // A named number: g++ 12 at -O3 warns falsely on "X" + a temporary string.
    const std::string number = std::to_string(i);
    std::string name = "X" + number + ".ANS";
    std::string e = entry.substr(0, 46) + name + entry.substr(46 + 6);
    e[28] = char(name.size());
    e[29] = 0;
    directory += e;
  }
  std::string tail = z.substr(end);
  auto put = [&](size_t at, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) tail[at + size_t(i)] = char(v >> (8 * i));
  };
  put(8, uint64_t(count), 2);
  put(10, uint64_t(count), 2);
  put(12, directory.size(), 4);
  put(16, local.size(), 4);
  return Bytes(local + directory + tail);
}

// cpio's newc entries by hand: the writer leaves hard links to its caller.
inline std::string Newc(std::string_view name, uint32_t inode, uint32_t links,
                        std::string_view data, uint32_t mode = 0100644) {
  char head[111];
  std::snprintf(head, sizeof head, "070701%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X",
                inode, mode, 0u, 0u, links, 0u, unsigned(data.size()), 0u, 0u, 0u, 0u,
                unsigned(name.size() + 1), 0u);
  std::string out = std::string(head, 110) + std::string(name) + '\0';
  out.resize((out.size() + 3) / 4 * 4, '\0');
  out += data;
  out.resize((out.size() + 3) / 4 * 4, '\0');
  return out;
}

// A tar through filter (gzip, bzip2, xz) whose entry GOOD.ANS (good) is
// kept and whose entry ../x.ans, left out, states 4 GB and is that many
// megabytes of zeros before the stream ends.
inline std::vector<uint8_t> ZerosLeftOut(int (*filter)(struct archive*), const std::string& good,
                                         int zero_megabytes) {
  const std::string head = TarHeader("GOOD.ANS", good.size()) + good +
                           std::string(512 - good.size() % 512, '\0') +
                           TarHeader("../x.ans", uint64_t(4) << 30);
  return Streamed(filter, {head}, zero_megabytes);
}

// A zip of GOOD.ANS and A.ANS whose data (as given) says it is packed by
// `method` (14 LZMA, 95 XZ, 98 PPMd): its local header and central
// directory entry say so.
inline std::vector<uint8_t> ZipPackedBy(uint16_t method, const std::string& good,
                                        const std::string& data) {
  std::vector<uint8_t> zip = Make(kZipStored, {{"GOOD.ANS", good}, {"A.ANS", data}});
  std::string_view all(reinterpret_cast<const char*>(zip.data()), zip.size());
  for (size_t at = all.find("PK\3\4"); at != std::string_view::npos; at = all.find("PK", at + 4)) {
    const bool local = all.substr(at, 4) == "PK\3\4", central = all.substr(at, 4) == "PK\1\2";
    const size_t name = at + (local ? 30 : 46);
    if ((local || central) && all.substr(name, 5) == "A.ANS") {
      const size_t field = at + (local ? 8 : 10);
      zip[field] = uint8_t(method);
      zip[field + 1] = uint8_t(method >> 8);
    }
  }
  return zip;
}

// The start of an LZMA entry of a zip: its SDK's version, the size of its
// properties (5), and those, with the dictionary.
inline std::string ZipLzmaHead(uint32_t dictionary) {
  std::string head = {'\x09', '\x14', '\x05', '\x00', '\x5D'};
  for (int i = 0; i < 4; ++i) head += char(dictionary >> (8 * i));
  return head + std::string(16, '\0');
}

// A name of `count` parts "a/", as a zip's folder entry or a pax path has it.
inline std::string Deep(int count) {
  std::string s;
  s.reserve(2 * size_t(count));
  for (int i = 0; i < count; ++i) s += "a/";
  return s;
}

}  // namespace sg
