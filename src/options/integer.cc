#include "options/integer.h"

#include <limits>

namespace options {

namespace {

constexpr char lower(char c) {
  return static_cast<char>(c | 0x20);
}

constexpr bool isPrefixLetter(char c) {
  return lower(c) == 'b' || lower(c) == 'o' || lower(c) == 'x';
}

constexpr bool isDecimalDigit(char c) {
  return c >= '0' && c <= '9';
}

// Whether the underscores in `u` (without sign) stand only between two digits or between
// a base prefix and a digit.
bool underscoresFit(std::string_view u) {
  char saw = '^';  // '^' start, '0' digit or prefix, '_' underscore, '!' anything else
  bool hex = false;
  std::size_t i = 0;
  if (u.size() >= 2 && u[0] == '0' && isPrefixLetter(u[1])) {
    hex = lower(u[1]) == 'x';
    saw = '0';
    i = 2;
  }
  for (; i < u.size(); ++i) {
    const char c = u[i];
    if (isDecimalDigit(c) || (hex && lower(c) >= 'a' && lower(c) <= 'f')) {
      saw = '0';
    } else if (c == '_') {
      if (saw != '0')
        return false;
      saw = '_';
    } else {
      if (saw == '_')
        return false;
      saw = '!';
    }
  }
  return saw != '_';
}

}  // namespace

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
    if (u.size() >= 3 && isPrefixLetter(u[1])) {
      base = lower(u[1]) == 'b' ? 2 : lower(u[1]) == 'o' ? 8 : 16;
      i = 2;
    } else {
      base = 8;
      i = 1;
    }
  }

  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t n = 0;
  bool underscores = false;
  bool overflow = false;
  for (; i < u.size(); ++i) {
    const char c = u[i];
    unsigned d;
    if (c == '_') {
      underscores = true;
      continue;
    } else if (isDecimalDigit(c)) {
      d = static_cast<unsigned>(c - '0');
    } else if (lower(c) >= 'a' && lower(c) <= 'z') {
      d = static_cast<unsigned>(lower(c) - 'a') + 10;
    } else {
      return kSyntax;
    }
    if (d >= base)
      return kSyntax;
    // Too large is remembered, not returned: a text outside the notation is a syntax
    // error whatever its digits amount to.
    if (overflow || n > (kMax - d) / base)
      overflow = true;
    else
      n = n * base + d;
  }
  if (underscores && !underscoresFit(u))
    return kSyntax;
  if (overflow)
    return kRange;

  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  if (negative) {
    if (n > kLimit)
      return kRange;
    // -(n - 1) - 1 reaches the lowest value without passing through +2^63.
    return n == 0 ? IntegerResult{0, IntegerError::kNone}
                  : IntegerResult{-static_cast<std::int64_t>(n - 1) - 1, IntegerError::kNone};
  }
  if (n >= kLimit)
    return kRange;
  return IntegerResult{static_cast<std::int64_t>(n), IntegerError::kNone};
}

}  // namespace options
