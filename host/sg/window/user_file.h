// Small files the window keeps for the user between runs, each only a hint:
// one that is missing, unreadable, too large or not a plain file counts as
// none, and one is replaced only whole.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sg {

// Scrollglass's folder of a kind: $XDG_variable/scrollglass where that is an
// absolute path, else ~/under_home/scrollglass; empty without either.
std::filesystem::path UserFolder(const char* xdg_variable, const char* under_home);

// The bytes of a plain file (a link is not followed) of at most max_bytes.
std::optional<std::string> ReadUserFile(const std::filesystem::path& file, std::size_t max_bytes);

// The file replaced whole by text (a new file renamed over it), its folder
// made for the user alone where there is none; false when it cannot be, with
// what was there as it was.
bool ReplaceUserFile(const std::filesystem::path& file, std::string_view text);

}  // namespace sg
