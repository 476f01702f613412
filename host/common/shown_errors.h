// A front end's standard error as the user's terminal gets it: a message may
// name what came from outside (a host file, a pack and its entries, a word
// of the command line, the name the program was run by), and none of it
// reaches the terminal as one of its commands.
#pragma once

#include <string>
#include <string_view>

namespace sg {

// From now on, every line written to std::cerr goes out as ShownText shows
// it (pc/cp437.h), its line end kept.
void ShowErrorsAsText();

// Text of lines, each through ShownText, its line ends kept.
std::string ShownLines(std::string_view text);

}  // namespace sg
