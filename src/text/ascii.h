// Comparisons that ignore ASCII case, for protocol words such as header names.
#pragma once

#include <algorithm>
#include <functional>
#include <string_view>

namespace text {

// `c` in lower case when it is an ASCII capital letter; any other byte as it is.
constexpr char FoldAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `a` and `b` are equal, ignoring the ASCII case of both.
inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, std::equal_to<>(), FoldAscii, FoldAscii);
}

// Whether `s` begins with `lower`, a lower-case ASCII text, ignoring the case of `s`.
inline bool StartsWithFolded(std::string_view s, std::string_view lower) {
  return EqualsIgnoringCase(s.substr(0, lower.size()), lower);
}

}  // namespace text
