// PNG files of frames and text pictures (indexed colour, the 6-bit palette
// widened to 8 bits by DacEightBits), and reading them back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "output/thumbnail.h"
#include "pc/vga/frame.h"

namespace sg {

// Empty when all went well, else what went wrong, for the caller to report.
using PngError = std::string;

PngError WritePng(const std::filesystem::path& path, const Frame& frame);
PngError WritePng(const std::filesystem::path& path, const IndexedImage& image);
// 8-bit truecolour (a thumbnail's mean colours), compressed whole.
PngError WritePng(const std::filesystem::path& path, const RgbImage& image);

// The workers of a picture's pool when it names none: one for each processor
// this process may run on, at most kMaxPngWorkers (past which the one thread
// that writes, and memory, are the bound).
inline constexpr unsigned kMaxPngWorkers = 8;
unsigned PngWorkers();
// The processors this process may run on (its affinity), at least 1.
unsigned UsableProcessors();

// A picture handed to the encoder a band of rows at a time, so that the
// memory it takes does not grow with its height (PNG allows 2^31 - 1 rows).
// Bands are drawn, packed and compressed by a pool of workers, several at
// once, and written in order by the calling thread.
struct BandedPicture {
  int width = 0;
  int height = 0;
  std::array<uint8_t, 768> palette{};  // 6 bits a component, as the DAC holds them
  // Every DAC index the pixels can take, when there are at most 16: the PNG
  // then has 4 bits a pixel and a palette of these colours. Empty: any index.
  std::vector<uint8_t> colours;
  int band_height = 0;  // pixel rows a band, a multiple of row_step
  int row_step = 1;     // band is asked for rows from a multiple of this on
  // Draws rows first to first + count - 1 (count at most band_height) as the
  // PNG holds them, row y at out + y * stride: a DAC index a byte, or with
  // colours, two pixels a byte (the left one high), each the place of its
  // DAC index in colours. Called on several threads at once.
  std::function<void(int first, int count, uint8_t* out, std::size_t stride)> draw;
  // Told the rows written so far after each band, when set; on the calling thread.
  std::function<void(int rows_written)> progress;
  unsigned workers = 0;  // of the pool; 0: PngWorkers()
};
PngError WritePng(const std::filesystem::path& path, const BandedPicture& picture);

// Text rows of 160 bytes (character, attribute) as RenderTextRows draws
// them, drawn and written a band at a time, 4 bits a pixel; at a whole
// scale from 1 to kMaxPngScale, every dot repeated that many times across
// and down (for screens of high density). progress is told the lines of
// text rows written by then (16 a row, at any scale).
inline constexpr int kMaxPngScale = 8;
PngError WriteTextRowsPng(const std::filesystem::path& path, std::span<const uint8_t> rows,
                          const std::function<void(int rows_written)>& progress = {},
                          unsigned workers = 0, const VgaSettings& settings = {}, int scale = 1);

struct PngImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> indexes;  // for palette images; empty otherwise
  std::vector<uint8_t> palette;  // 8-bit red, green, blue per entry
  std::vector<uint32_t> rgb;     // every pixel as 0xRRGGBB
};

// Reads path into out; any colour type is accepted, alpha is dropped.
PngError ReadPng(const std::filesystem::path& path, PngImage& out);

// Reads path a row at a time, for pictures too tall to hold: header gets the
// size and palette (no pixels), then row(y, rgb) is told every row in order,
// 0xRRGGBB a pixel.
PngError ScanPng(const std::filesystem::path& path, PngImage& header,
                 const std::function<void(int y, std::span<const uint32_t> rgb)>& row);

}  // namespace sg
