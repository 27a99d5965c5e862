#include "slack/payload.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/trim.h"
#include "text/unicode.h"

namespace slack {

namespace {

constexpr std::string_view kBold = "*";

// The most characters Slack takes in one section's text, counted here in UTF-16 code
// units, which is never below Slack's own count.
constexpr std::size_t kSectionLimit = 3000;

block section(std::string markdown) {
  return block{"section", blockText{"mrkdwn", std::move(markdown)}};
}

// Whether `s` fits one section: at most kSectionLimit UTF-16 code units, each byte outside
// well-formed UTF-8 counting as the one U+FFFD it is sent as. A long text is looked at only
// as far as the limit.
bool fitsOneSection(std::string_view s) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < s.size() && units <= kSectionLimit;) {
    const text::Rune r = text::DecodeRune(s, i);
    units += r.valid && r.code > 0xFFFF ? 2 : 1;
    i += r.size;
  }
  return units <= kSectionLimit;
}

}  // namespace

payload makePayload(std::string title, std::string text) {
  text::TrimInPlace(title);
  text::TrimInPlace(text);
  if (title.empty())
    return payload{std::move(text), {}};

  std::string bold;
  bold.reserve(title.size() + 2 * kBold.size());
  bold.append(kBold).append(title).append(kBold);
  if (!fitsOneSection(bold) || !fitsOneSection(text)) {
    // Cut into sections, characters and formatting would break at the cuts; as text
    // alone nothing is cut.
    bold.reserve(bold.size() + 1 + text.size());
    bold.append(1, '\n').append(text);
    return payload{std::move(bold), {}};
  }
  std::string joined;
  joined.reserve(title.size() + 1 + text.size());
  joined.append(title).append(1, '\n').append(text);
  payload p{std::move(joined), {}};
  p.Blocks.reserve(2);
  p.Blocks.push_back(section(std::move(bold)));
  p.Blocks.push_back(section(std::move(text)));
  return p;
}

}  // namespace slack
