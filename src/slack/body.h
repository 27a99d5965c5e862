// The payload written as compact JSON.
#pragma once

#include <cstdint>
#include <string>

#include "slack/payload.h"

namespace slack {

// The payload as one compact JSON object, members in record order, empty "text" and
// "blocks" of the payload left out. Memory running out throws std::bad_alloc.
std::string WriteJSON(const payload& p);

// The same body, built inside the text's own buffer when the payload has only a text and
// that buffer has room for the body, so that a large message needs no second buffer.
std::string WriteJSON(payload&& p);

// The room to keep after a message of `size` bytes read for a payload of text alone, so
// that its body is built in the message's own buffer: a sixteenth covers text that escapes
// one byte in sixteen (a line feed every line, a quote now and then), the fixed part the
// body's own bytes and short texts.
std::uint64_t RoomAfterText(std::uint64_t size);

}  // namespace slack
