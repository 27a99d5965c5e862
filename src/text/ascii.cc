/*
 * Compares byte by byte through FoldAscii after a check of the lengths; bytes outside ASCII must
 * be identical.
 */
#include "text/ascii.h"

namespace text {

bool StartsWithFolded(std::string_view s, std::string_view lower) {
  if (s.size() < lower.size())
    return false;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    // `lower` is not folded, so a capital letter in it never matches.
    if (FoldAscii(s[i]) != lower[i])
      return false;
  }
  return true;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i]))
      return false;
  }
  return true;
}

}  // namespace text
