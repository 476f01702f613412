// A SAUCE record as art files end with, for fixtures.
#pragma once

#include <cstdint>
#include <string>

namespace sg {

// A 128-byte record of a character file (data type 1, file type 1 ANSi
// unless given), with these TFlags: bit 0 iCE colours, bits 1-2 the letter
// spacing (01 8 dots, 10 9 dots), bits 3-4 the aspect (01 legacy, 10 square);
// and the font's name in TInfoS, padded with NULs.
inline std::string SauceRecordBytes(uint8_t tflags, uint8_t data_type = 1, uint8_t file_type = 1,
                                    std::string title = "Sunrise", std::string font = "") {
  title.resize(35, ' ');
  std::string r = "SAUCE00" + title + std::string(20, ' ') + std::string(20, ' ') + "19960321";
  r += std::string(4, '\0');  // file size
  r += char(data_type);
  r += char(file_type);
  r += std::string(8, '\0');  // TInfo1-4
  r += '\0';                  // comment lines
  r += char(tflags);
  font.resize(22, '\0');
  r += font;
  return r;
}

}  // namespace sg
