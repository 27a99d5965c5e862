// Decoding of UTF-8 byte strings that may be malformed.
#pragma once

#include <cstddef>
#include <string_view>

namespace text {

// One step of decoding: a character, or one byte that is not part of well-formed UTF-8.
struct Rune {
  char32_t code;     // the character; U+FFFD for a malformed byte
  std::size_t size;  // bytes taken: 1 to 4
  bool valid;        // false for a byte outside well-formed UTF-8 (then size is 1)
};

// Decodes the sequence that starts at s[pos] (pos < s.size()). Overlong forms, encoded
// surrogates, values above U+10FFFF and truncated sequences are malformed: only their
// first byte is taken.
Rune DecodeRune(std::string_view s, std::size_t pos);

}  // namespace text
