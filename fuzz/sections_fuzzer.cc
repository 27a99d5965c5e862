// slack::cutSections: for any text and room, every part is one section Slack takes (not
// empty, at most the room in UTF-16 code units with its added fences, white space alone
// only where no cut could avoid it), and the parts joined with the one line feed, space
// or tab dropped at each cut give back the text. No cut falls inside a UTF-8 sequence, a run of
// backticks, an entity or a reference that a part could hold; a part closes a code block exactly
// where the cut lies inside one, and the next reopens it. The input's first byte picks the room
// (Slack's own or a small one, so that short inputs are cut too), the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "oracle.h"
#include "slack/sections.h"

namespace {

constexpr std::string_view kFence = "```";

// The start of every character, a malformed byte counting as one, and the text's end.
std::vector<bool> boundaries(std::string_view s) {
  std::vector<bool> at(s.size() + 1, false);
  for (std::size_t i = 0; i < s.size();) {
    at[i] = true;
    const std::size_t n = fuzz::SequenceLength(s, i);
    i += n == 0 ? 1 : n;
  }
  at[s.size()] = true;
  return at;
}

bool allWhiteSpace(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = fuzz::SequenceLength(s, i);
    if (n == 0 || !fuzz::IsWhiteSpace(fuzz::CodePoint(s, i, n)))
      return false;
    i += n;
  }
  return true;
}

bool entityName(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
}

// The first byte of a span that `at` would cut: an entity ("&" 1 to 31 name characters
// ";") or a reference ("<" up to the first ">" with no "<" or line feed between) of at most
// `longest` units that starts at or after `from`; or npos.
std::size_t spanCut(std::string_view s, std::size_t from, std::size_t at, std::size_t longest) {
  for (std::size_t q = at; q-- > from && at - q <= 32;) {
    if (s[q] != '&')
      continue;
    std::size_t j = q + 1;
    while (j < s.size() && j - q <= 31 && entityName(s[j]))
      ++j;
    if (j > q + 1 && j < s.size() && s[j] == ';' && j >= at)
      return q;
  }
  std::size_t q = at;
  while (q > from && s[q - 1] != '<' && s[q - 1] != '>' && s[q - 1] != '\n')
    --q;
  if (q == from || s[q - 1] != '<')
    return std::string_view::npos;
  const std::size_t open = q - 1;
  std::size_t r = at;
  while (r < s.size() && s[r] != '>' && s[r] != '<' && s[r] != '\n')
    ++r;
  if (r >= s.size() || s[r] != '>' || fuzz::UTF16Length(s.substr(open, r + 1 - open)) > longest)
    return std::string_view::npos;
  return open;
}

// Whether a code block is open after s[0, at): runs of three or more backticks open and
// close one.
bool insideCode(std::string_view s, std::size_t at) {
  bool inside = false;
  for (std::size_t i = 0; i < at;) {
    std::size_t j = i;
    while (j < at && s[j] == '`')
      ++j;
    if (j - i >= 3)
      inside = !inside;
    i = j == i ? i + 1 : j;
  }
  return inside;
}

// The longest run of white space, and of backticks, in UTF-16 units.
std::size_t longestRun(std::string_view s, bool backticks) {
  std::size_t longest = 0;
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = fuzz::SequenceLength(s, i);
    const bool in =
        backticks ? s[i] == '`' : n != 0 && fuzz::IsWhiteSpace(fuzz::CodePoint(s, i, n));
    run = in ? run + fuzz::UTF16Length(s.substr(i, n == 0 ? 1 : n)) : 0;
    longest = run > longest ? run : longest;
    i += n == 0 ? 1 : n;
  }
  return longest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::size_t room = data[0] % 2 == 0 ? slack::kSectionLimit : 16 + data[0] % 112;
  const std::string_view s(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<slack::sectionPart> parts = slack::cutSections(s, room);
  FUZZ_CHECK(s.empty() == parts.empty());

  const std::vector<bool> boundary = boundaries(s);
  const bool fencesWhole = longestRun(s, true) + 2 * kFence.size() <= room;
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const slack::sectionPart& p = parts[i];
    FUZZ_CHECK(p.begin < p.end && p.end <= s.size());
    FUZZ_CHECK(boundary[p.begin] && boundary[p.end]);
    const std::string_view own = s.substr(p.begin, p.end - p.begin);
    const std::string text = slack::sectionText(s, p);
    FUZZ_CHECK(text == (p.reopens ? std::string(kFence) : "") + std::string(own) +
                           (p.closes ? std::string(kFence) : ""));
    if (fuzz::UTF16Length(text) > room)
      std::fprintf(stderr, "part %zu is longer than %zu: %s\n", i, room, fuzz::Show(text).c_str());
    FUZZ_CHECK(fuzz::UTF16Length(text) <= room);
    // White space alone: a run too long for one part, one before a run of backticks, or
    // the white space that ends the text (a trimmed text has none).
    if (allWhiteSpace(text))
      FUZZ_CHECK(longestRun(s, false) + 8 >= room || (p.end < s.size() && s[p.end] == '`') ||
                 allWhiteSpace(s.substr(p.begin)));

    FUZZ_CHECK(p.reopens == (i > 0 && parts[i - 1].closes));
    if (i + 1 == parts.size()) {
      FUZZ_CHECK(p.end == s.size() || (p.end + 1 == s.size() && s[p.end] == '\n') ||
                 (p.end + 1 == s.size() && (s[p.end] == ' ' || s[p.end] == '\t')));
      FUZZ_CHECK(!p.closes);
    } else {
      const std::size_t next = parts[i + 1].begin;
      FUZZ_CHECK(next == p.end || next == p.end + 1);
      if (next == p.end + 1)
        FUZZ_CHECK(s[p.end] == '\n' || s[p.end] == ' ' || s[p.end] == '\t');
      FUZZ_CHECK(!fencesWhole || s[p.end - 1] != '`' || s[p.end] != '`');
      if (fencesWhole)
        FUZZ_CHECK(p.closes == insideCode(s, p.end));
      // A cut inside an entity or a reference that a part could have held whole, after
      // something other than white space in the part.
      const std::size_t cut = spanCut(s, p.begin, p.end, room - 2 * kFence.size());
      if (cut != std::string_view::npos && !allWhiteSpace(s.substr(p.begin, cut - p.begin))) {
        std::fprintf(stderr, "part %zu ends inside the span at %zu: %s\n", i, cut,
                     fuzz::Show(own).c_str());
        FUZZ_CHECK(false);
      }
    }
    joined.append(own);
    const std::size_t gap = i + 1 < parts.size() ? parts[i + 1].begin : s.size();
    joined.append(s.substr(p.end, gap - p.end));
  }
  if (joined != s)
    std::fprintf(stderr, "joined parts %s\ndiffer from %s\n", fuzz::Show(joined).c_str(),
                 fuzz::Show(s).c_str());
  FUZZ_CHECK(joined == s);
  return 0;
}
