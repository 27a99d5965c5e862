// Escaped renderings of byte strings for diagnostics.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace text {

// `s` in double quotes, with backslash escapes for quotes, backslashes, control and
// non-printable characters, and \x for every byte outside well-formed UTF-8.
std::string Quote(std::string_view s);

// `s` with the characters that a line must not show as they are (IsUnsafeInLine) and the
// bytes outside well-formed UTF-8 escaped, each as Quote writes it; everything else, quotes
// and backslashes included, unchanged.
std::string EscapeControls(std::string_view s);

// One line of output, as every line the program writes is finished: the parts joined by
// single spaces, escaped by EscapeControls, and a newline. Text from outside (an answer's
// body, libcurl's and a proxy's words, host names, arguments) can then neither drive a
// terminal, reorder or hide what the line says, nor add a line.
std::string Line(std::initializer_list<std::string_view> parts);

}  // namespace text
