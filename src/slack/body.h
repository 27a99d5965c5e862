// The payload written as compact JSON.
#pragma once

#include <string>

#include "slack/payload.h"

namespace slack {

// The payload as one compact JSON object, members in record order, empty "text" and
// "blocks" of the payload left out. Memory running out throws std::bad_alloc.
std::string WriteJSON(const payload& p);

}  // namespace slack
