// Code page 437, the character set of the text screen, to Unicode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sg {

char32_t Cp437ToUnicode(uint8_t c);
// Appends u (below U+10000) to out as UTF-8.
void AppendUtf8(std::string& out, char32_t u);
std::string Cp437ToUtf8(std::string_view text);

}  // namespace sg
