#include "options/integer.h"

#include <limits>

namespace options {

namespace {

constexpr char lower(char c) {
  return static_cast<char>(c | 0x20);
}

}  // namespace

// std::from_chars knows neither base prefixes nor underscores between digits.
IntegerResult ParseInteger(std::string_view s) {
  constexpr IntegerResult kSyntax{0, IntegerError::kSyntax};
  constexpr IntegerResult kRange{0, IntegerError::kRange};

  std::string_view u = s;
  bool negative = false;
  if (!u.empty() && (u[0] == '+' || u[0] == '-')) {
    negative = u[0] == '-';
    u.remove_prefix(1);
  }
  if (u.empty())
    return kSyntax;

  unsigned base = 10;
  std::size_t i = 0;
  if (u[0] == '0') {
    const char letter = u.size() >= 3 ? lower(u[1]) : 0;
    base = letter == 'b' ? 2 : letter == 'x' ? 16 : 8;
    i = letter == 'b' || letter == 'o' || letter == 'x' ? 2 : 1;
  }

  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t n = 0;
  bool overflow = false;
  // A leading "0" or a base prefix counts as a digit that an underscore may follow.
  bool afterDigit = i > 0;
  for (; i < u.size(); ++i) {
    const char c = u[i];
    if (c == '_') {
      if (!afterDigit)
        return kSyntax;
      afterDigit = false;
      continue;
    }
    unsigned d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (lower(c) >= 'a' && lower(c) <= 'z')
      d = static_cast<unsigned>(lower(c) - 'a') + 10;
    else
      return kSyntax;
    if (d >= base)
      return kSyntax;
    afterDigit = true;
    // Too large is remembered, not returned: a text outside the notation is a syntax
    // error whatever its digits amount to.
    if (overflow || n > (kMax - d) / base)
      overflow = true;
    else
      n = n * base + d;
  }
  if (!afterDigit)
    return kSyntax;  // an underscore at the end
  if (overflow)
    return kRange;

  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  if (n > (negative ? kLimit : kLimit - 1))
    return kRange;
  // Unsigned arithmetic and the conversion are modular: 0 - n is -n as a signed value, down
  // to -2^63, which no signed negation could reach.
  return IntegerResult{static_cast<std::int64_t>(negative ? 0 - n : n), IntegerError::kNone};
}

}  // namespace options
