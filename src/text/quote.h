// Escaped renderings of byte strings for diagnostics.
#pragma once

#include <string>
#include <string_view>

namespace text {

// `s` in double quotes, with backslash escapes for quotes, backslashes, control and
// non-printable characters, and \x for every byte outside well-formed UTF-8.
std::string Quote(std::string_view s);

// `s` with only its control characters (U+0000 to U+001F, U+007F, U+0080 to U+009F) and
// the bytes outside well-formed UTF-8 escaped, each as Quote writes it; everything else,
// quotes and backslashes included, unchanged. The result is one line that cannot drive a
// terminal.
std::string EscapeControls(std::string_view s);

}  // namespace text
