// The scalar escaper: the reference for the block walks of the JSON writer.
#pragma once

#include "json/escapers.h"

namespace fuzz {

// Writes from the front, so the text and the written bytes must not share a buffer.
const json::escaper& ScalarEscaper();

}  // namespace fuzz
