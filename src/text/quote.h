// Double-quoted rendering of a byte string for diagnostics.
#pragma once

#include <string>
#include <string_view>

namespace text {

// `s` in double quotes, with backslash escapes for quotes, backslashes, control and
// non-printable characters, and \x for every byte outside well-formed UTF-8.
std::string Quote(std::string_view s);

}  // namespace text
