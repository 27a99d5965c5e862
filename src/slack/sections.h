// Slack's limits on the blocks of one message, and the cutting of a long text into
// consecutive section texts within them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace slack {

// The most characters Slack takes in one section's text, counted here in UTF-16 code
// units, which is never below Slack's own count.
inline constexpr std::size_t kSectionLimit = 3000;

// The most blocks Slack takes in one message.
inline constexpr std::size_t kBlockLimit = 50;

// The code fence added where a cut falls inside a code block.
inline constexpr std::string_view kFence = "```";

// One section's part of a text: the bytes [begin, end), with a fence added before them
// when the part reopens a code block and after them when it closes one. Between two
// consecutive parts lies nothing or the one line feed, space or tab dropped at the cut.
struct sectionPart {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool reopens = false;
  bool closes = false;
};

// The length of `s` in UTF-16 code units, each byte outside well-formed UTF-8 counting as
// the one U+FFFD it is sent as.
std::size_t utf16Length(std::string_view s);

// Cuts `s` into parts of at most `room` UTF-16 code units each, added fences included:
// at the last line feed in the room when that keeps at least half of it in use, else at
// the last space or tab, else at a character boundary; never inside a UTF-8 sequence, a
// run of backticks, an entity such as &amp; or a reference <...> no longer than a section.
// An empty `s` gives no part. `room` is at least 16.
std::vector<sectionPart> cutSections(std::string_view s, std::size_t room);

// The text of one part, its fences added.
std::string sectionText(std::string_view s, const sectionPart& part);

}  // namespace slack
