// Conversion of option values to signed 64-bit integers.
#pragma once

#include <cstdint>
#include <string_view>

namespace options {

enum class IntegerError { kNone, kSyntax, kRange };

struct IntegerResult {
  std::int64_t value;
  IntegerError error;
};

// Reads an optional sign, then digits in base 10, or in base 16, 8 or 2 after "0x", "0o"
// or "0b" (either case), or in base 8 after a leading "0". An underscore may stand only
// between two digits or between a prefix and a digit.
IntegerResult ParseInteger(std::string_view s);

}  // namespace options
