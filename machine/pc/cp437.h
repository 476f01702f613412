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

// Text as a message puts it on a terminal, where a name from outside (a host
// file's, a pack's, a word of the command line) could hold the terminal's own
// commands (an ESC sequence, an OSC title, a C1 CSI): every control character
// as "?", C0 (a line end too), DEL and C1, as UTF-8 (C2h 80h-9Fh) or as a
// byte 80h-9Fh of no UTF-8 character; all else as it is.
std::string ShownText(std::string_view text);

}  // namespace sg
