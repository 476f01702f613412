#include "png_image.h"

#include <png.h>

#include <cstdio>
#include <memory>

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

PngError WriteIndexed(const std::filesystem::path& path, int width, int height,
                      const uint8_t* pixels, const std::array<uint8_t, 768>& palette6) {
  if (width <= 0 || height <= 0) return "nothing to write: the picture is empty";
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return "cannot create " + path.string();
  png_color palette[256];
  for (int i = 0; i < 256; ++i) {
    auto eight = [](uint8_t six) { return png_byte((six << 2) | (six >> 4)); };
    palette[i] = {eight(palette6[i * 3]), eight(palette6[i * 3 + 1]), eight(palette6[i * 3 + 2])};
  }
  PngError error;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnError, OnWarning);
  if (!png) return "out of memory";
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return error.empty() ? "cannot write " + path.string() : error;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, 256);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(pixels + std::size_t(y) * std::size_t(width)));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fflush(file.get()) != 0) return "cannot write " + path.string();
  return {};
}

}  // namespace

PngError WritePng(const std::filesystem::path& path, const Frame& frame) {
  return WriteIndexed(path, Frame::kWidth, Frame::kHeight, frame.pixels.data(), frame.dac);
}

PngError WritePng(const std::filesystem::path& path, const IndexedImage& image) {
  if (image.pixels.size() != std::size_t(image.width) * std::size_t(image.height))
    return "the picture's pixels do not match its size";
  return WriteIndexed(path, image.width, image.height, image.pixels.data(), image.palette);
}

PngError ReadPng(const std::filesystem::path& path, PngImage& out) {
  out = {};
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return "cannot open " + path.string();
  PngError error;
  // Everything the jump may skip over lives outside this frame's cleanups.
  std::vector<uint8_t> rows;
  std::vector<png_bytep> pointers;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, OnError, OnWarning);
  if (!png) return "out of memory";
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    out = {};
    return error.empty() ? "cannot read " + path.string() : path.string() + ": " + error;
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  int width = int(png_get_image_width(png, info));
  int height = int(png_get_image_height(png, info));
  int type = png_get_color_type(png, info);
  int depth = png_get_bit_depth(png, info);
  bool indexed = type == PNG_COLOR_TYPE_PALETTE;
  if (indexed) {
    png_colorp plte = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &plte, &count);
    out.palette.resize(std::size_t(count) * 3);
    for (int i = 0; i < count; ++i) {
      out.palette[i * 3] = plte[i].red;
      out.palette[i * 3 + 1] = plte[i].green;
      out.palette[i * 3 + 2] = plte[i].blue;
    }
    if (depth < 8) png_set_packing(png);
  } else {
    if (depth == 16) png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (depth < 8) png_set_expand(png);
    png_set_strip_alpha(png);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  std::size_t stride = png_get_rowbytes(png, info);
  rows.resize(stride * std::size_t(height));
  pointers.resize(std::size_t(height));
  for (int y = 0; y < height; ++y) pointers[y] = rows.data() + stride * std::size_t(y);
  png_read_image(png, pointers.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);

  out.width = width;
  out.height = height;
  out.rgb.resize(std::size_t(width) * height);
  if (indexed) out.indexes.resize(std::size_t(width) * height);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = rows.data() + stride * std::size_t(y);
    for (int x = 0; x < width; ++x) {
      std::size_t i = std::size_t(y) * width + x;
      if (indexed) {
        uint8_t v = row[x];
        out.indexes[i] = v;
        std::size_t p = std::size_t(v) * 3;
        out.rgb[i] = p + 2 < out.palette.size()
                         ? (uint32_t(out.palette[p]) << 16) | (uint32_t(out.palette[p + 1]) << 8) |
                               out.palette[p + 2]
                         : 0;
      } else {
        out.rgb[i] =
            (uint32_t(row[x * 3]) << 16) | (uint32_t(row[x * 3 + 1]) << 8) | row[x * 3 + 2];
      }
    }
  }
  return {};
}

}  // namespace sg
