/*
 * Trims title and text, then shapes the message one of three ways: bare text when no title is
 * left, two sections when both fit, or sections cut to size, title parts before text parts. The
 * block count is checked before the payload is built, so a refused message costs only the cutting.
 */
#include "slack/payload.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "slack/sections.h"
#include "text/trim.h"

namespace slack {

namespace {

constexpr std::string_view kBold = "*";

block section(std::string markdown) {
  return block{"section", blockText{"mrkdwn", std::move(markdown)}};
}

}  // namespace

error::Expected<payload> makePayload(std::string title, std::string text) {
  text::TrimInPlace(title);
  text::TrimInPlace(text);
  if (title.empty())
    return payload{std::move(text), {}};

  const bool fits =
      utf16Length(title) + 2 * kBold.size() <= kSectionLimit && utf16Length(text) <= kSectionLimit;
  std::vector<sectionPart> titleParts;
  std::vector<sectionPart> textParts;
  if (!fits) {
    // The two asterisks that bold() adds to each title part come out of its room: 3000 - 2 leaves
    // 2998 units.
    titleParts = cutSections(title, kSectionLimit - 2 * kBold.size());
    textParts = cutSections(text, kSectionLimit);
    const std::size_t needed = titleParts.size() + textParts.size();
    if (needed > kBlockLimit)
      return error::Error{"message too long for one Slack message: it needs " +
                          std::to_string(needed) + " sections, Slack takes " +
                          std::to_string(kBlockLimit)};
  }

  // The top-level text keeps the whole message uncut. It is copied here, before the two-section
  // path moves `text` away.
  std::string joined;
  joined.reserve(title.size() + 1 + text.size());
  joined.append(title).append(1, '\n').append(text);
  payload p{std::move(joined), {}};

  const auto bold = [](std::string_view part) {
    std::string out;
    out.reserve(part.size() + 2 * kBold.size());
    out.append(kBold).append(part).append(kBold);
    return out;
  };
  if (fits) {
    p.Blocks.reserve(2);
    p.Blocks.push_back(section(bold(title)));
    p.Blocks.push_back(section(std::move(text)));
    return p;
  }
  p.Blocks.reserve(titleParts.size() + textParts.size());
  // Parts are byte offsets, so title and text must stay unchanged until sectionText has read them.
  for (const sectionPart& part : titleParts)
    p.Blocks.push_back(section(bold(sectionText(title, part))));
  for (const sectionPart& part : textParts)
    p.Blocks.push_back(section(sectionText(text, part)));
  return p;
}

}  // namespace slack
