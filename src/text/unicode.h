// Unicode character classes, from the Unicode character database.
#pragma once

namespace text {

// White space as Unicode defines it (the White_Space property).
bool IsSpace(char32_t c);

// Letters, marks, numbers, punctuation, symbols and the ASCII space.
bool IsPrint(char32_t c);

}  // namespace text
