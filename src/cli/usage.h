// The help text.
#pragma once

#include "io/stream.h"

namespace cli {

// Writes the help text to `w` in one write.
void Usage(io::Output& w);

}  // namespace cli
