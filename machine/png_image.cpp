#include "png_image.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <system_error>
#include <thread>

#include "vga.h"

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

uint8_t Eight(uint8_t six) {
  return uint8_t((six << 2) | (six >> 4));
}

// Pixel rows of one band at a time, as the PNG stores them: 8 bits a pixel,
// or two pixels a byte (high nibble first) through the map of DAC index to
// palette entry.
class RowPacker {
 public:
  RowPacker(int width, const std::vector<uint8_t>& colours)
      : width_(std::size_t(width)), packed_(!colours.empty()) {
    for (std::size_t i = 0; i < colours.size(); ++i) entry_[colours[i]] = uint8_t(i);
    if (packed_) row_.resize((width_ + 1) / 2);
  }
  int depth() const { return packed_ ? 4 : 8; }
  const uint8_t* Row(const uint8_t* pixels) {
    if (!packed_) return pixels;
    std::size_t x = 0;
    for (; x + 1 < width_; x += 2)
      row_[x / 2] = uint8_t((entry_[pixels[x]] << 4) | entry_[pixels[x + 1]]);
    if (x < width_) row_[x / 2] = uint8_t(entry_[pixels[x]] << 4);
    return row_.data();
  }

 private:
  std::size_t width_;
  bool packed_;
  std::array<uint8_t, 256> entry_{};
  std::vector<uint8_t> row_;
};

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
  explicit PngFile(std::FILE* file) : file_(file) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ok_ = std::fwrite(kSignature, 1, 8, file_) == 8;
  }
  void Chunk(const char* type, std::span<const uint8_t> data) {
    uint8_t head[8];
    Put32(head, uint32_t(data.size()));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    if (!data.empty()) crc = crc32(crc, data.data(), uInt(data.size()));
    uint8_t tail[4];
    Put32(tail, uint32_t(crc));
    ok_ = ok_ && std::fwrite(head, 1, 8, file_) == 8 &&
          (data.empty() || std::fwrite(data.data(), 1, data.size(), file_) == data.size()) &&
          std::fwrite(tail, 1, 4, file_) == 4;
  }
  bool ok() const { return ok_; }

 private:
  std::FILE* file_;
  bool ok_;
};

// One band of the image data (its rows, each after its filter byte) and
// what its compression makes of it.
struct Band {
  std::vector<uint8_t> bytes;  // the previous band's last kWindow bytes, then this band's
  std::size_t dictionary = 0;  // how many of bytes are the previous band's
  bool last = false;
  // Raw deflate blocks; the last band's block is final. Not cleared before
  // use: the bound on their size is about that of the band.
  std::unique_ptr<uint8_t[]> deflated;
  std::size_t deflated_capacity = 0;
  std::size_t deflated_size = 0;
  uLong adler = 1;  // of this band's own bytes
  bool ok = false;
  std::size_t size = 0;  // of this band's own bytes
  int rows_written = 0;  // by the end of this band
};

constexpr std::size_t kWindow = 32768;  // deflate's window

// Bands are compressed independently, each primed with the window before
// it, and join into one zlib stream: all blocks but the last band's end on
// a byte boundary without being final. Level 6 (zlib's default): a faster
// level makes the files a third larger; memory level 9, a tenth larger.
void DeflateBand(Band& band) {
  band.ok = false;
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
  if (band.dictionary > 0) deflateSetDictionary(&z, band.bytes.data(), uInt(band.dictionary));
  band.adler = adler32(1, band.bytes.data() + band.dictionary, uInt(band.size));
  std::size_t bound = deflateBound(&z, uLong(band.size)) + 16;  // and the flush's empty block
  if (band.deflated_capacity < bound) {
    band.deflated = std::make_unique_for_overwrite<uint8_t[]>(bound);
    band.deflated_capacity = bound;
  }
  z.next_in = band.bytes.data() + band.dictionary;
  z.avail_in = uInt(band.size);
  z.next_out = band.deflated.get();
  z.avail_out = uInt(bound);
  int status = deflate(&z, band.last ? Z_FINISH : Z_SYNC_FLUSH);
  band.ok = band.last ? status == Z_STREAM_END : status == Z_OK && z.avail_in == 0;
  band.deflated_size = bound - z.avail_out;
  deflateEnd(&z);
}

}  // namespace

PngError WritePng(const std::filesystem::path& path, const BandedPicture& picture) {
  const int width = picture.width, height = picture.height;
  if (width <= 0 || height <= 0) return "nothing to write: the picture is empty";
  if (picture.colours.size() > 16 || picture.band_height <= 0 || !picture.band)
    return "the picture is not described in full";
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return "cannot create " + path.string();
  RowPacker packer(width, picture.colours);
  const std::size_t row_bytes = (std::size_t(width) * std::size_t(packer.depth()) + 7) / 8;

  PngFile png(file.get());
  uint8_t header[13] = {};
  Put32(header, uint32_t(width));
  Put32(header + 4, uint32_t(height));
  header[8] = uint8_t(packer.depth());
  header[9] = 3;  // palette colour; compression 0, filter 0, no interlace
  png.Chunk("IHDR", header);
  std::vector<uint8_t> plte;
  std::size_t entries = picture.colours.empty() ? 256 : picture.colours.size();
  for (std::size_t i = 0; i < entries; ++i) {
    std::size_t dac = picture.colours.empty() ? i : picture.colours[i];
    for (int k = 0; k < 3; ++k) plte.push_back(Eight(picture.palette[dac * 3 + std::size_t(k)]));
  }
  png.Chunk("PLTE", plte);
  static const uint8_t kZlibHeader[2] = {0x78, 0x9C};  // deflate, 32 KB window, default level
  png.Chunk("IDAT", kZlibHeader);

  // Bands are compressed on a few threads while the next ones are drawn, and
  // written in order; at most kInFlight are held at once.
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  const std::size_t in_flight = threads * 2;
  std::deque<std::future<std::shared_ptr<Band>>> pending;
  // Bands written are used again: their memory is in place already.
  std::vector<std::shared_ptr<Band>> spare;
  uLong adler = 1;
  bool ok = png.ok();
  auto write_oldest = [&] {
    std::shared_ptr<Band> band = pending.front().get();
    pending.pop_front();
    ok = ok && band->ok;
    if (ok) png.Chunk("IDAT", std::span(band->deflated.get(), band->deflated_size));
    adler = adler32_combine(adler, band->adler, z_off_t(band->size));
    if (picture.progress) picture.progress(band->rows_written);
    spare.push_back(std::move(band));
  };
  std::vector<uint8_t> window;  // the last kWindow bytes of the band before
  for (int first = 0; ok && first < height; first += picture.band_height) {
    int count = std::min(picture.band_height, height - first);
    const uint8_t* pixels = picture.band(first, count);
    std::shared_ptr<Band> band;
    if (spare.empty()) {
      band = std::make_shared<Band>();
    } else {
      band = std::move(spare.back());
      spare.pop_back();
    }
    band->bytes.reserve(window.size() + std::size_t(count) * (row_bytes + 1));
    band->bytes = window;
    band->dictionary = window.size();
    for (int y = 0; y < count; ++y) {
      band->bytes.push_back(0);  // filter: none
      const uint8_t* row = packer.Row(pixels + std::size_t(y) * std::size_t(width));
      band->bytes.insert(band->bytes.end(), row, row + row_bytes);
    }
    band->size = band->bytes.size() - band->dictionary;
    band->last = first + count == height;
    band->rows_written = first + count;
    std::size_t keep = std::min(kWindow, band->bytes.size());
    window.assign(band->bytes.end() - std::ptrdiff_t(keep), band->bytes.end());
    // A picture of one band starts no thread.
    bool alone = band->last && pending.empty();
    auto job = [band] {
      DeflateBand(*band);
      return band;
    };
    try {
      pending.push_back(std::async(alone ? std::launch::deferred : std::launch::async, job));
    } catch (const std::system_error&) {  // no thread to be had: this one does the work
      std::promise<std::shared_ptr<Band>> done;
      done.set_value(job());
      pending.push_back(done.get_future());
    }
    while (pending.size() >= in_flight) write_oldest();
  }
  while (!pending.empty()) write_oldest();
  uint8_t trailer[4];
  Put32(trailer, uint32_t(adler));
  png.Chunk("IDAT", trailer);
  png.Chunk("IEND", {});
  if (ok && png.ok() && std::fflush(file.get()) == 0) return {};
  file.reset();
  std::error_code ignored;
  std::filesystem::remove(path, ignored);  // no half picture left behind
  return "cannot write " + path.string();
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
  picture.band = [&](int first, int) { return pixels + std::size_t(first) * std::size_t(width); };
  return WritePng(path, picture);
}

}  // namespace

PngError WritePng(const std::filesystem::path& path, const Frame& frame) {
  return WriteWhole(path, Frame::kWidth, Frame::kHeight, frame.pixels.data(), frame.dac);
}

PngError WritePng(const std::filesystem::path& path, const IndexedImage& image) {
  if (image.pixels.size() != std::size_t(image.width) * std::size_t(image.height))
    return "the picture's pixels do not match its size";
  return WriteWhole(path, image.width, image.height, image.pixels.data(), image.palette);
}

PngError WriteTextRowsPng(const std::filesystem::path& path, std::span<const uint8_t> rows,
                          const std::function<void(int rows_written)>& progress) {
  constexpr std::size_t kRowBytes = 160;
  constexpr int kRowHeight = 16;
  constexpr int kBandRows = 64;  // text rows a band: 720 x 1024 pixels
  std::size_t text_rows = rows.size() / kRowBytes;
  if (text_rows > std::size_t(kMaxSide) / kRowHeight) return "the picture is too tall for PNG";
  BandedPicture picture;
  picture.width = 80 * kCellWidth;
  picture.height = int(text_rows) * kRowHeight;
  picture.palette = DefaultDac();
  std::array<uint8_t, 16> colours = TextColours();
  picture.colours.assign(colours.begin(), colours.end());
  picture.band_height = kBandRows * kRowHeight;
  std::vector<uint8_t> band(std::size_t(picture.width) *
                            std::size_t(std::min(picture.band_height, picture.height)));
  picture.band = [&](int first, int count) {
    std::size_t from = std::size_t(first / kRowHeight) * kRowBytes;
    DrawTextRows(rows.subspan(from, std::size_t(count / kRowHeight) * kRowBytes), band.data());
    return band.data();
  };
  picture.progress = progress;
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
