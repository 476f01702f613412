// PNG files of frames and text pictures (indexed colour, the 6-bit palette
// widened to 8 bits as (v << 2) | (v >> 4)), and reading them back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "frame.h"

namespace sg {

// Empty when all went well, else what went wrong, for the caller to report.
using PngError = std::string;

PngError WritePng(const std::filesystem::path& path, const Frame& frame);
PngError WritePng(const std::filesystem::path& path, const IndexedImage& image);

struct PngImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> indexes;  // for palette images; empty otherwise
  std::vector<uint8_t> palette;  // 8-bit red, green, blue per entry
  std::vector<uint32_t> rgb;     // every pixel as 0xRRGGBB
};

// Reads path into out; any colour type is accepted, alpha is dropped.
PngError ReadPng(const std::filesystem::path& path, PngImage& out);

}  // namespace sg
