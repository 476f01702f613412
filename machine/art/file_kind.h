// What a file is when it is plainly no text at all: a picture, a document,
// an archive or a program that a format's first bytes name. The viewer
// shows any file as DOS reads it; a front end can say why one looks like
// noise.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace sg {

// The kind the file's first bytes name ("a PNG picture"), or "" for none of
// them: art, text, or a format too loosely marked to tell.
std::string_view NotTextKind(std::span<const uint8_t> head);

// How many bytes of a file's head NotTextKind looks at, at most.
inline constexpr size_t kKindHeadBytes = 16;

}  // namespace sg
