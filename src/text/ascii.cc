#include "text/ascii.h"

namespace text {

bool StartsWithFolded(std::string_view s, std::string_view lower) {
  if (s.size() < lower.size())
    return false;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i])
      return false;
  }
  return true;
}

}  // namespace text
