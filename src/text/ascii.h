// Comparisons that ignore ASCII case, for protocol words such as header names.
#pragma once

#include <string_view>

namespace text {

// Whether `s` begins with `lower`, a lower-case ASCII text, ignoring the case of `s`.
bool StartsWithFolded(std::string_view s, std::string_view lower);

// Whether `s` equals `lower`, a lower-case ASCII text, ignoring the case of `s`.
inline bool EqualsFolded(std::string_view s, std::string_view lower) {
  return s.size() == lower.size() && StartsWithFolded(s, lower);
}

}  // namespace text
