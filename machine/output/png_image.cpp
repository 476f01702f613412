#include "output/png_image.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "output/output_file.h"
#include "output/png_bands.h"
#include "pc/vga/vga.h"

namespace sg {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports errors by longjmp; the message is kept here first.
void OnError(png_structp png, png_const_charp message) {
  auto* error = static_cast<PngError*>(png_get_error_ptr(png));
  *error = message;
  png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

// PNG's own bound on either side; libpng's default stops at 1,000,000.
constexpr png_uint_32 kMaxSide = 0x7FFFFFFF;

void Put32(uint8_t* at, uint32_t v) {
  at[0] = uint8_t(v >> 24);
  at[1] = uint8_t(v >> 16);
  at[2] = uint8_t(v >> 8);
  at[3] = uint8_t(v);
}

// The PNG container: the signature, then chunks of length, type, data and
// the CRC of type and data. Pictures are written here rather than through
// libpng so that their image data can be compressed on several threads.
class PngFile {
 public:
  explicit PngFile(OutputFile& out) : out_(out) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Put(kSignature);
  }
  void Chunk(const char* type, std::span<const uint8_t> data) {
    uint8_t head[8];
    Put32(head, uint32_t(data.size()));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    if (!data.empty()) crc = crc32(crc, data.data(), uInt(data.size()));
    uint8_t tail[4];
    Put32(tail, uint32_t(crc));
    Put(head);
    Put(data);
    Put(tail);
  }
  bool ok() const { return ok_; }

 private:
  // After a write fails, nothing more is written; the output names why.
  void Put(std::span<const uint8_t> bytes) {
    if (!ok_ || bytes.empty()) return;
    ok_ = std::fwrite(bytes.data(), 1, bytes.size(), out_.stream()) == bytes.size();
    if (!ok_) out_.Fail(errno);
  }

  OutputFile& out_;
  bool ok_ = true;
};

// A zlib stream at the fastest level that a thread keeps for the small
// pictures it writes, reset for each: a thumbnail is made for every picture
// of a batch, and making a stream (its quarter of a megabyte, zeroed and
// given back) costs about half as much as compressing one.
class Deflater {
 public:
  Deflater() { ready_ = deflateInit(&z_, Z_BEST_SPEED) == Z_OK; }
  ~Deflater() {
    if (ready_) deflateEnd(&z_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // The zlib stream of bytes into out; false where it cannot be made.
  bool Deflate(std::span<const uint8_t> bytes, std::vector<uint8_t>& out) {
    if (!ready_ || deflateReset(&z_) != Z_OK) return false;
    out.resize(deflateBound(&z_, uLong(bytes.size())));
    z_.next_in = const_cast<Bytef*>(bytes.data());
    z_.avail_in = uInt(bytes.size());
    z_.next_out = out.data();
    z_.avail_out = uInt(out.size());
    if (deflate(&z_, Z_FINISH) != Z_STREAM_END) return false;
    out.resize(out.size() - z_.avail_out);
    return true;
  }

 private:
  z_stream z_{};
  bool ready_ = false;
};

Deflater& SmallPictureDeflater() {
  thread_local Deflater deflater;
  return deflater;
}

}  // namespace

PngError WritePng(const std::filesystem::path& path, const BandedPicture& picture) {
  const int width = picture.width, height = picture.height;
  if (width <= 0 || height <= 0) return "nothing to write: the picture is empty";
  if (picture.colours.size() > 16 || picture.band_height <= 0 || picture.row_step <= 0 ||
      picture.band_height % picture.row_step != 0 || !picture.draw)
    return "the picture is not described in full";
  OutputFile out(path);
  if (!out.stream()) return out.error();
  BandPool pool(picture, picture.workers == 0 ? PngWorkers() : picture.workers);

  PngFile png(out);
  uint8_t header[13] = {};
  Put32(header, uint32_t(width));
  Put32(header + 4, uint32_t(height));
  header[8] = uint8_t(pool.depth());
  header[9] = 3;  // palette colour; compression 0, filter 0, no interlace
  png.Chunk("IHDR", header);
  std::vector<uint8_t> plte;
  std::size_t entries = picture.colours.empty() ? 256 : picture.colours.size();
  for (std::size_t i = 0; i < entries; ++i) {
    std::size_t dac = picture.colours.empty() ? i : picture.colours[i];
    for (int k = 0; k < 3; ++k)
      plte.push_back(DacEightBits(picture.palette[dac * 3 + std::size_t(k)]));
  }
  png.Chunk("PLTE", plte);
  static const uint8_t kZlibHeader[2] = {0x78, 0x9C};  // deflate, 32 KB window, default level
  png.Chunk("IDAT", kZlibHeader);

  // This thread only writes the bands, in order, as the pool finishes them.
  uLong adler = 1;
  bool compressed = true;
  for (int i = 0; png.ok() && i < pool.bands(); ++i) {
    BandPool::Compressed band = pool.Next();
    compressed = band.ok;
    if (!compressed) break;
    png.Chunk("IDAT", band.deflated);
    adler = adler32_combine(adler, band.adler, z_off_t(band.size));
    if (picture.progress) picture.progress(band.rows_written);
  }
  uint8_t trailer[4];
  Put32(trailer, uint32_t(adler));
  png.Chunk("IDAT", trailer);
  png.Chunk("IEND", {});
  if (!compressed) return "the picture could not be compressed";
  // A write that failed fails the Commit too, which names the reason.
  if (out.Commit()) return {};
  return out.error().empty() ? "write error" : out.error();
}

PngError WritePng(const std::filesystem::path& path, const RgbImage& image) {
  const std::size_t row_bytes = std::size_t(image.width) * 3;
  if (image.width <= 0 || image.height <= 0) return "nothing to write: the picture is empty";
  if (image.pixels.size() != row_bytes * std::size_t(image.height))
    return "the picture's pixels do not match its size";
  // Small pictures: the rows, each after its filter byte (none), in one go,
  // at zlib's fastest level: a thumbnail is made for every picture of a
  // batch, and is a few kilobytes at any level.
  std::vector<uint8_t> raw;
  raw.reserve((row_bytes + 1) * std::size_t(image.height));
  for (int y = 0; y < image.height; ++y) {
    raw.push_back(0);
    const uint8_t* row = &image.pixels[std::size_t(y) * row_bytes];
    raw.insert(raw.end(), row, row + row_bytes);
  }
  std::vector<uint8_t> deflated;
  if (!SmallPictureDeflater().Deflate(raw, deflated)) return "the picture could not be compressed";
  OutputFile out(path);
  if (!out.stream()) return out.error();
  PngFile png(out);
  uint8_t header[13] = {};
  Put32(header, uint32_t(image.width));
  Put32(header + 4, uint32_t(image.height));
  header[8] = 8;
  header[9] = 2;  // truecolour; compression 0, filter 0, no interlace
  png.Chunk("IHDR", header);
  png.Chunk("IDAT", deflated);
  png.Chunk("IEND", {});
  if (out.Commit()) return {};
  return out.error().empty() ? "write error" : out.error();
}

namespace {

// A picture already in memory is one band.
PngError WriteWhole(const std::filesystem::path& path, int width, int height, const uint8_t* pixels,
                    const std::array<uint8_t, 768>& palette) {
  BandedPicture picture;
  picture.width = width;
  picture.height = height;
  picture.palette = palette;
  picture.band_height = std::max(height, 1);
  picture.draw = [&](int first, int count, uint8_t* out, std::size_t stride) {
    for (int y = first; y < first + count; ++y, out += stride)
      std::memcpy(out, pixels + std::size_t(y) * std::size_t(width), std::size_t(width));
  };
  return WritePng(path, picture);
}

}  // namespace

PngError WritePng(const std::filesystem::path& path, const Frame& frame) {
  return WriteWhole(path, frame.width, Frame::kHeight, frame.pixels.data(), frame.dac);
}

PngError WritePng(const std::filesystem::path& path, const IndexedImage& image) {
  if (image.pixels.size() != std::size_t(image.width) * std::size_t(image.height))
    return "the picture's pixels do not match its size";
  return WriteWhole(path, image.width, image.height, image.pixels.data(), image.palette);
}

PngError WriteTextRowsPng(const std::filesystem::path& path, std::span<const uint8_t> rows,
                          const std::function<void(int rows_written)>& progress, unsigned workers,
                          const VgaSettings& settings, int scale) {
  constexpr std::size_t kRowBytes = 160;
  constexpr int kRowHeight = 16;
  constexpr int kBandRows = 64;  // text rows a band at scale 1: 720 x 1024 pixels
  if (scale < 1 || scale > kMaxPngScale) return "no such scale: " + std::to_string(scale);
  std::size_t text_rows = rows.size() / kRowBytes;
  const int row_height = kRowHeight * scale;
  if (text_rows > std::size_t(kMaxSide) / std::size_t(row_height))
    return "the picture is too tall for PNG";
  BandedPicture picture;
  picture.width = TextRowsWidth(settings) * scale;
  picture.height = int(text_rows) * row_height;
  picture.palette = DefaultDac();
  std::array<uint8_t, 16> colours = TextColours();
  picture.colours.assign(colours.begin(), colours.end());
  // Bands of about the same bytes at every scale.
  picture.band_height = std::max(1, kBandRows / (scale * scale)) * row_height;
  picture.row_step = row_height;
  if (scale == 1) {
    picture.draw = [rows, settings](int first, int count, uint8_t* out, std::size_t stride) {
      std::size_t from = std::size_t(first / kRowHeight) * kRowBytes;
      DrawTextRowsPacked(rows.subspan(from, std::size_t(count / kRowHeight) * kRowBytes), out,
                         stride, settings);
    };
  } else {
    // Each text row drawn at scale 1, then every pixel repeated scale times
    // across and every line scale times down.
    const std::size_t line_bytes = std::size_t(TextRowsWidth(settings)) / 2;
    picture.draw = [rows, settings, scale, row_height, line_bytes](
                       int first, int count, uint8_t* out, std::size_t stride) {
      std::vector<uint8_t> drawn(line_bytes * kRowHeight);
      for (int row = first / row_height; row < (first + count) / row_height; ++row) {
        DrawTextRowsPacked(rows.subspan(std::size_t(row) * kRowBytes, kRowBytes), drawn.data(),
                           line_bytes, settings);
        for (int line = 0; line < kRowHeight; ++line) {
          const uint8_t* from = &drawn[std::size_t(line) * line_bytes];
          uint8_t* to = out + std::size_t(row * row_height - first + line * scale) * stride;
          for (std::size_t x = 0, wide = 0; x < line_bytes * 2; ++x) {
            const uint8_t nibble = (x % 2 == 0 ? from[x / 2] >> 4 : from[x / 2]) & 0x0F;
            for (int k = 0; k < scale; ++k, ++wide)
              to[wide / 2] = wide % 2 == 0 ? uint8_t(nibble << 4) : uint8_t(to[wide / 2] | nibble);
          }
          for (int k = 1; k < scale; ++k)
            std::memcpy(to + std::size_t(k) * stride, to, line_bytes * std::size_t(scale));
        }
      }
    };
  }
  // Progress counts the lines of the text rows, whatever the scale.
  picture.progress = scale == 1 || !progress ? progress : [progress, scale](int written) {
    progress(written / scale);
  };
  picture.workers = workers;
  return WritePng(path, picture);
}

namespace {

// Opens path for reading with the transforms that give 8-bit palette
// indexes or 8-bit RGB, fills the header (size and palette), and runs body
// on the open reader; libpng's errors come back as messages.
using ReadBody = std::function<void(png_structp, png_infop, std::size_t stride)>;
PngError Read(const std::filesystem::path& path, PngImage& header, bool any_interlace,
              const ReadBody& body) {
  header = {};
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return "cannot open " + path.string();
  PngError error;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, OnError, OnWarning);
  if (!png) return "out of memory";
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    header = {};
    return error.empty() ? "cannot read " + path.string() : path.string() + ": " + error;
  }
  png_init_io(png, file.get());
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_read_info(png, info);
  int type = png_get_color_type(png, info);
  int depth = png_get_bit_depth(png, info);
  if (type == PNG_COLOR_TYPE_PALETTE) {
    png_colorp plte = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &plte, &count);
    header.palette.resize(std::size_t(count) * 3);
    for (int i = 0; i < count; ++i) {
      header.palette[std::size_t(i) * 3] = plte[i].red;
      header.palette[std::size_t(i) * 3 + 1] = plte[i].green;
      header.palette[std::size_t(i) * 3 + 2] = plte[i].blue;
    }
    if (depth < 8) png_set_packing(png);
  } else {
    if (depth == 16) png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (depth < 8) png_set_expand(png);
    png_set_strip_alpha(png);
  }
  if (!any_interlace && png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
    png_error(png, "an interlaced picture is read whole, not a row at a time");
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  header.width = int(png_get_image_width(png, info));
  header.height = int(png_get_image_height(png, info));
  body(png, info, png_get_rowbytes(png, info));
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return {};
}

// One decoded row as 0xRRGGBB, and its indexes for a palette picture.
void Colours(const PngImage& header, const uint8_t* row, uint32_t* rgb, uint8_t* indexes) {
  const std::vector<uint8_t>& palette = header.palette;
  for (int x = 0; x < header.width; ++x) {
    if (indexes != nullptr) {
      uint8_t v = row[x];
      indexes[x] = v;
      std::size_t p = std::size_t(v) * 3;
      rgb[x] = p + 2 < palette.size()
                   ? (uint32_t(palette[p]) << 16) | (uint32_t(palette[p + 1]) << 8) | palette[p + 2]
                   : 0;
    } else {
      rgb[x] = (uint32_t(row[x * 3]) << 16) | (uint32_t(row[x * 3 + 1]) << 8) | row[x * 3 + 2];
    }
  }
}

}  // namespace

PngError ReadPng(const std::filesystem::path& path, PngImage& out) {
  std::vector<uint8_t> rows;
  std::vector<png_bytep> pointers;
  std::size_t row_bytes = 0;
  PngError error = Read(path, out, true, [&](png_structp png, png_infop, std::size_t stride) {
    row_bytes = stride;
    rows.resize(stride * std::size_t(out.height));
    pointers.resize(std::size_t(out.height));
    for (int y = 0; y < out.height; ++y) pointers[y] = rows.data() + stride * std::size_t(y);
    png_read_image(png, pointers.data());
  });
  if (!error.empty()) return error;
  std::size_t pixels = std::size_t(out.width) * std::size_t(out.height);
  out.rgb.resize(pixels);
  bool indexed = !out.palette.empty();
  if (indexed) out.indexes.resize(pixels);
  for (int y = 0; y < out.height; ++y) {
    std::size_t at = std::size_t(y) * std::size_t(out.width);
    Colours(out, rows.data() + row_bytes * std::size_t(y), &out.rgb[at],
            indexed ? &out.indexes[at] : nullptr);
  }
  return {};
}

PngError ScanPng(const std::filesystem::path& path, PngImage& header,
                 const std::function<void(int y, std::span<const uint32_t> rgb)>& row) {
  std::vector<uint8_t> decoded;
  std::vector<uint32_t> rgb;
  std::vector<uint8_t> indexes;
  return Read(path, header, false, [&](png_structp png, png_infop, std::size_t stride) {
    decoded.resize(stride);
    rgb.resize(std::size_t(header.width));
    indexes.resize(std::size_t(header.width));
    for (int y = 0; y < header.height; ++y) {
      png_read_row(png, decoded.data(), nullptr);
      Colours(header, decoded.data(), rgb.data(),
              header.palette.empty() ? nullptr : indexes.data());
      row(y, rgb);
    }
  });
}

}  // namespace sg
