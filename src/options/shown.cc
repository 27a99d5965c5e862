#include "options/shown.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "text/ascii.h"

namespace options {

namespace {

bool isSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

// Marks in `drop` what a diagnostic leaves out of the URL s[begin, end): its user
// information and everything after its authority. The authority is cut at the first "/",
// "?" or "#", and at a backslash too, which some URL parsers take for a slash; a text
// without a scheme is all authority up to there.
void dropBeyondHost(std::string_view s, std::size_t begin, std::size_t end,
                    std::vector<bool>& drop) {
  std::size_t host = begin;
  std::size_t colon = begin;
  while (colon < end && isSchemeChar(s[colon]))
    ++colon;
  if (colon > begin && colon < end && s[colon] == ':') {
    host = colon + 1;
    while (host < end && (s[host] == '/' || s[host] == '\\'))
      ++host;
  }
  std::size_t after = host;
  std::size_t user = host;  // where the host begins once the user information is dropped
  for (; after < end; ++after) {
    const char c = s[after];
    if (c == '/' || c == '\\' || c == '?' || c == '#')
      break;
    if (c == '@')
      user = after + 1;
  }
  for (std::size_t i = host; i < user; ++i)
    drop[i] = true;
  for (std::size_t i = after; i < end; ++i)
    drop[i] = true;
}

}  // namespace

std::string shownValue(std::string_view value, std::span<const std::string_view> secrets) {
  std::vector<bool> drop(value.size(), false);
  std::string folded(value);
  std::ranges::transform(folded, folded.begin(), text::FoldAscii);

  for (std::size_t at = folded.find("http"); at != std::string::npos;
       at = folded.find("http", at + 1)) {
    const std::string_view rest = std::string_view(folded).substr(at + 4);
    if (!rest.starts_with(":") && !rest.starts_with("s:"))
      continue;
    std::size_t end = folded.find(' ', at);
    if (end == std::string::npos)
      end = folded.size();
    dropBeyondHost(value, at, end, drop);
  }

  for (const std::string_view secret : secrets) {
    if (secret.empty())
      continue;
    std::string lower(secret);
    std::ranges::transform(lower, lower.begin(), text::FoldAscii);
    for (std::size_t at = folded.find(lower); at != std::string::npos;
         at = folded.find(lower, at + 1))
      dropBeyondHost(value, at, at + lower.size(), drop);
  }

  std::string shown;
  shown.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (!drop[i])
      shown += value[i];
  }
  return shown;
}

}  // namespace options
