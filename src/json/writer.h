// JSON strings, written as the message's body needs them.
#pragma once

#include <string>
#include <string_view>

namespace json {

// Appends `s` as a JSON string: `"` and `\` escaped with a backslash, \b \t \n \f \r and
// \u00XX for the other controls, `<`, `>` and `&` as \u003c, \u003e and \u0026, U+2028
// and U+2029 as \u2028 and \u2029, each byte outside well-formed UTF-8 as \ufffd, and
// every other character, DEL included, as its UTF-8 bytes.
void AppendString(std::string& out, std::string_view s);

}  // namespace json
