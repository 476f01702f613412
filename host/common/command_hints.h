// What a command line says that its user most likely did not mean, and the
// command to type instead: a pattern the shell expanded into file names, a
// host option given after the pattern, a folder given as the pattern.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sg {

// A word after the pattern that a user meant as an option: "--as-made",
// "-h", "-F" (what a shell leaves of an unquoted -$1F). A number such as -1
// or -$1F is an attribute.
bool LooksLikeOption(std::string_view word);

// A word as a POSIX shell takes it back: as it is where that is safe, else in
// single quotes.
std::string ShellQuoted(std::string_view word);

// The words of a shell's expansion of an unquoted pattern: two or more names
// of existing files (or folders), none holding a DOS wildcard, perhaps with
// an attribute after them (a last word that names nothing).
struct ShellExpansion {
  size_t names = 0;
  std::string pattern;    // one that finds them: "../art/xmas*.ans", "*.*"
  std::string attribute;  // the word after the names, or empty
};
std::optional<ShellExpansion> ShellExpansionOf(const std::vector<std::string>& dos_words);

// The command to type in place of one that gave these words: the program's
// name, the host options, then the DOS words, each quoted for a shell; where
// the DOS words are a shell's expansion, the pattern that finds them in
// their place.
std::string CommandToType(const std::vector<std::string>& host_words,
                          const std::vector<std::string>& dos_words);

}  // namespace sg
