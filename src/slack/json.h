// The payload written as compact JSON.
#pragma once

#include <string>
#include <string_view>

#include "error/error.h"
#include "slack/payload.h"

namespace slack {

// The payload as one compact JSON object, members in record order, empty "text" and
// "blocks" of the payload left out.
error::Expected<std::string> WriteJSON(const payload& p);

// The same body, built inside the text's own buffer when the payload has only a text and
// that buffer has room for the body, so that a large message needs no second buffer.
error::Expected<std::string> WriteJSON(payload&& p);

// Appends `s` as a JSON string: HTML-safe, U+2028 and U+2029 escaped, each byte outside
// well-formed UTF-8 written as \ufffd. Running out of memory throws, as any append does.
void AppendJSONString(std::string& out, std::string_view s);

}  // namespace slack
