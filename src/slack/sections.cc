#include "slack/sections.h"

#include <optional>

#include "text/unicode.h"
#include "text/utf8.h"

namespace slack {

namespace {

// What a part may not be cut inside: one character, or a run of backticks, an entity or a
// reference taken whole.
struct piece {
  std::size_t end;
  std::size_t units;
  bool white = false;
  bool fence = false;
};

std::size_t units(const text::Rune& r) {
  return r.valid && r.code > 0xFFFF ? 2 : 1;
}

piece character(std::string_view s, std::size_t i) {
  const text::Rune r = text::DecodeRune(s, i);
  return piece{i + r.size, units(r), r.valid && text::IsSpace(r.code)};
}

bool isEntityName(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
}

// The entity at s[i] ("&amp;", "&#x1F600;"), or nothing.
std::optional<piece> entity(std::string_view s, std::size_t i) {
  // Longer than any entity Slack's Markdown or HTML names.
  constexpr std::size_t kLongest = 32;
  std::size_t j = i + 1;
  while (j < s.size() && j - i < kLongest && isEntityName(s[j]))
    ++j;
  if (j == i + 1 || j >= s.size() || s[j] != ';')
    return std::nullopt;
  return piece{j + 1, j + 1 - i};
}

// The reference at s[i] ("<https://x|label>", "<@U123>", "<!here>"): up to the first ">"
// before another "<" or a line feed, as long as it fits one section; or nothing. Fences in
// it still open or close a code block.
std::optional<piece> reference(std::string_view s, std::size_t i) {
  std::size_t n = 1;
  std::size_t run = 0;
  bool fence = false;
  for (std::size_t j = i + 1; j < s.size() && n < kSectionLimit;) {
    if (s[j] == '`') {
      ++run;
    } else {
      fence = fence != (run >= kFence.size());
      run = 0;
    }
    if (s[j] == '>')
      return piece{j + 1, n + 1, false, fence};
    if (s[j] == '<' || s[j] == '\n')
      return std::nullopt;
    const text::Rune r = text::DecodeRune(s, j);
    n += units(r);
    j += r.size;
  }
  return std::nullopt;
}

// The run of backticks at s[i]; three or more open or close a code block.
piece backticks(std::string_view s, std::size_t i) {
  std::size_t j = i;
  while (j < s.size() && s[j] == '`')
    ++j;
  return piece{j, j - i, false, j - i >= kFence.size()};
}

// Where a part ends (`at`), where the next one starts (`next`, past a dropped separator),
// and whether the cut lies inside a code block.
struct cut {
  std::size_t at;
  std::size_t next;
  bool inside;
};

// The cut of the part that starts at `begin` and holds at most `room` units; the end of
// `s` when the rest fits.
cut pick(std::string_view s, std::size_t begin, std::size_t room, bool inside) {
  std::optional<cut> line;
  std::optional<cut> space;
  cut boundary{begin, begin, inside};
  std::size_t used = 0;
  // Something other than white space is in the part: a cut at a separator before that
  // would leave a part Slack refuses.
  bool seen = false;
  // Below here no piece is taken whole.
  std::size_t split = begin;
  std::size_t i = begin;
  while (i < s.size()) {
    if (i > begin)
      boundary = cut{i, i, inside};
    const char c = s[i];
    if (seen && c == '\n' && 2 * used >= room)
      line = cut{i, i + 1, inside};
    if (seen && (c == ' ' || c == '\t'))
      space = cut{i, i + 1, inside};
    std::optional<piece> p;
    if (i >= split) {
      if (c == '<')
        p = reference(s, i);
      else if (c == '&')
        p = entity(s, i);
      else if (c == '`')
        p = backticks(s, i);
    }
    const bool grouped = p.has_value();
    if (!p)
      p = character(s, i);
    if (used + p->units > room) {
      // A piece longer than the room is taken apart, and so is a reference or an entity
      // that would leave only white space before the cut: its first character alone, or
      // each of a run of backticks.
      if (grouped && (i == begin || (!seen && c != '`'))) {
        split = c == '`' ? p->end : i + 1;
        continue;
      }
      if (line)
        return *line;
      if (space)
        return *space;
      return boundary;
    }
    used += p->units;
    seen = seen || !p->white;
    if (p->fence)
      inside = !inside;
    i = p->end;
  }
  return cut{s.size(), s.size(), inside};
}

}  // namespace

std::size_t utf16Length(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++n;
      ++i;
      continue;
    }
    const text::Rune r = text::DecodeRune(s, i);
    n += units(r);
    i += r.size;
  }
  return n;
}

std::vector<sectionPart> cutSections(std::string_view s, std::size_t room) {
  std::vector<sectionPart> parts;
  bool inside = false;
  for (std::size_t begin = 0; begin < s.size();) {
    const std::size_t open = inside ? kFence.size() : 0;
    cut c = pick(s, begin, room - open, inside);
    // A cut inside a code block needs room for the fence that closes it.
    if (c.at < s.size() && c.inside)
      c = pick(s, begin, room - open - kFence.size(), inside);
    parts.push_back(sectionPart{begin, c.at, inside, c.at < s.size() && c.inside});
    inside = c.inside;
    begin = c.next;
  }
  return parts;
}

std::string sectionText(std::string_view s, const sectionPart& part) {
  std::string out;
  out.reserve(part.end - part.begin + 2 * kFence.size());
  if (part.reopens)
    out.append(kFence);
  out.append(s.substr(part.begin, part.end - part.begin));
  if (part.closes)
    out.append(kFence);
  return out;
}

}  // namespace slack
