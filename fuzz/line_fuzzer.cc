// text::Line, which finishes every line the program writes: the input is split at each
// '|' into up to four parts. The line is well-formed UTF-8 with no control, format
// character, separator, unassigned code point or non-character but its final newline, it
// is the parts joined by single spaces with those and the malformed bytes of each escaped
// as the reference writes them and nothing else changed, and finishing the finished text
// again changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "oracle.h"
#include "text/quote.h"

namespace {

// Whether s holds a character that a line must not show as it is, or a malformed byte.
bool holdsHiddenOrMalformed(std::string_view s) {
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t n = fuzz::SequenceLength(s, pos);
    if (n == 0)
      return true;
    if (fuzz::IsHidden(fuzz::CodePoint(s, pos, n)))
      return true;
    pos += n;
  }
  return false;
}

std::string finish(const std::vector<std::string_view>& parts) {
  switch (parts.size()) {
    case 1:
      return text::Line({parts[0]});
    case 2:
      return text::Line({parts[0], parts[1]});
    case 3:
      return text::Line({parts[0], parts[1], parts[2]});
    default:
      return text::Line({parts[0], parts[1], parts[2], parts[3]});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (parts.size() < 3) {
    const std::size_t bar = in.find('|', start);
    if (bar == std::string_view::npos)
      break;
    parts.push_back(in.substr(start, bar - start));
    start = bar + 1;
  }
  parts.push_back(in.substr(start));

  const std::string line = finish(parts);
  FUZZ_CHECK(!line.empty() && line.back() == '\n');
  const std::string_view body(line.data(), line.size() - 1);
  FUZZ_CHECK(fuzz::IsWellFormed(body));
  FUZZ_CHECK(!holdsHiddenOrMalformed(body));

  std::string expected;
  // Appended in place: GCC 12's -Wrestrict takes `" " + std::string(...)` inlined at -O3
  // for an overlapping copy on AArch64 (a false positive).
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0)
      expected += ' ';
    expected += fuzz::ReferenceEscapeControls(parts[i]);
  }
  if (body != expected) {
    std::fprintf(stderr, "in:   %s\nline: %s\n", fuzz::Show(in).c_str(), fuzz::Show(line).c_str());
    FUZZ_CHECK(body == expected);
  }
  FUZZ_CHECK(text::Line({body}) == line);
  return 0;
}
