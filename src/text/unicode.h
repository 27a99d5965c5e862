// UTF-8 decoding of bytes that may be malformed, and Unicode character classes, from
// utf8proc.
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
// first byte is taken, so that every other byte is looked at again.
Rune DecodeRune(std::string_view s, std::size_t pos);

// White space as Unicode defines it (the White_Space property).
bool IsSpace(char32_t c);

// Letters, marks, numbers, punctuation, symbols and the ASCII space.
bool IsPrint(char32_t c);

// Whether a line of output must not show c as it is, because c can move the cursor,
// reorder or hide the text around it, or be drawn as nothing: controls, format characters
// (bidirectional controls, zero-width characters, the soft hyphen, tag characters), the
// line and paragraph separators, and code points that are not assigned, non-characters
// among them. None of them is printable.
bool IsUnsafeInLine(char32_t c);

}  // namespace text
