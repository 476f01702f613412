#include "command_hints.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "program_name.h"

namespace sg {
namespace {

namespace fs = std::filesystem;

bool Exists(const std::string& name) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(name, ec));
}

char Lower(char c) {
  return char(std::tolower(static_cast<unsigned char>(c)));
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// A pattern that finds the names: their folder, the start their names share
// (letters, digits, _ and - only, which need no quoting in DOS), and their
// extension where they share one; "*.*" where they do not (a name without
// one, to which the program would add ".ans", included).
std::string PatternFor(const std::vector<std::string>& dos_words, size_t names) {
  const fs::path first(dos_words[0]);
  const fs::path folder = first.parent_path();
  std::string start = first.stem().string(), extension = first.extension().string();
  for (size_t i = 1; i < names; ++i) {
    const fs::path name(dos_words[i]);
    if (!SameIgnoringCase(name.extension().string(), extension)) extension.clear();
    if (name.parent_path() != folder) {
      start.clear();
      continue;
    }
    const std::string stem = name.stem().string();
    size_t same = 0;
    while (same < start.size() && same < stem.size() && Lower(start[same]) == Lower(stem[same]))
      ++same;
    start.resize(same);
  }
  size_t plain = 0;
  while (plain < start.size() && (std::isalnum(static_cast<unsigned char>(start[plain])) ||
                                  start[plain] == '_' || start[plain] == '-'))
    ++plain;
  start.resize(plain);
  if (extension.empty()) extension = ".*";
  return (folder.empty() ? fs::path(start + "*" + extension) : folder / (start + "*" + extension))
      .string();
}

}  // namespace

bool LooksLikeOption(std::string_view word) {
  const size_t dashes = word.starts_with("--") ? 2 : word.starts_with("-") ? 1 : 0;
  return dashes > 0 && word.size() > dashes &&
         std::isalpha(static_cast<unsigned char>(word[dashes]));
}

std::string ShellQuoted(std::string_view word) {
  bool safe = !word.empty();
  for (char c : word)
    safe = safe && (std::isalnum(static_cast<unsigned char>(c)) ||
                    std::string_view("%+,-./:=@_").find(c) != std::string_view::npos);
  if (safe) return std::string(word);
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::optional<ShellExpansion> ShellExpansionOf(const std::vector<std::string>& dos_words) {
  if (dos_words.size() < 2) return std::nullopt;
  size_t names = dos_words.size();
  if (!Exists(dos_words.back())) --names;  // an attribute after the names
  if (names < 2) return std::nullopt;
  for (size_t i = 0; i < names; ++i)
    if (dos_words[i].find_first_of("*?") != std::string::npos || !Exists(dos_words[i]))
      return std::nullopt;
  return ShellExpansion{names, PatternFor(dos_words, names),
                        names < dos_words.size() ? dos_words.back() : ""};
}

std::string CommandToType(const std::vector<std::string>& host_words,
                          const std::vector<std::string>& dos_words) {
  std::string command = ProgramName();
  auto add = [&command](std::string_view word) { command.append(" ").append(ShellQuoted(word)); };
  for (const std::string& word : host_words) add(word);
  if (std::optional<ShellExpansion> expansion = ShellExpansionOf(dos_words)) {
    add(expansion->pattern);  // quoted, for its wildcard
    if (!expansion->attribute.empty()) add(expansion->attribute);
    return command;
  }
  for (const std::string& word : dos_words) add(word);
  return command;
}

}  // namespace sg
