// JSON texts written from pieces: bytes copied as they are, and bodies of JSON strings.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace json {

// One piece of a JSON text: bytes written as they are, or the body of a JSON string.
// `size` and `plain` are filled in by Measure.
struct Piece {
  std::string_view bytes;
  bool escaped = false;
  std::size_t size = 0;
  bool plain = false;
};

// The size of the pieces written in order; each piece's own size is kept in it.
std::size_t Measure(std::span<Piece> pieces);

// A new buffer holding the measured pieces, `size` bytes as Measure found.
std::string Write(std::span<const Piece> pieces, std::size_t size);

// The measured pieces written over `buffer`, whose bytes are those of the escaped piece
// `pieces[at]` and which no other piece reads; every piece before it is bytes written as
// they are. Without the room for `size` bytes, a new buffer is written.
std::string WriteInPlace(std::string buffer, std::span<Piece> pieces, std::size_t size,
                         std::size_t at);

// Appends `s` as a JSON string: HTML-safe, U+2028 and U+2029 escaped, each byte outside
// well-formed UTF-8 written as \ufffd.
void AppendString(std::string& out, std::string_view s);

}  // namespace json
