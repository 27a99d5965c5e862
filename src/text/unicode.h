// Unicode character classes, from the Unicode character database.
#pragma once

namespace text {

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
