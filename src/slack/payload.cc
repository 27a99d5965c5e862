#include "slack/payload.h"

#include <utility>

#include "text/trim.h"

namespace slack {

payload makePayload(std::string title, std::string text) {
  text::TrimInPlace(title);
  text::TrimInPlace(text);
  if (title.empty())
    return payload{std::move(text), {}};

  std::string joined;
  joined.reserve(title.size() + 1 + text.size());
  joined.append(title).append(1, '\n').append(text);

  std::string bold;
  bold.reserve(title.size() + 2);
  bold.append(1, '*').append(title).append(1, '*');

  payload p{std::move(joined), {}};
  p.Blocks.reserve(2);
  p.Blocks.push_back(block{"section", blockText{"mrkdwn", std::move(bold)}});
  p.Blocks.push_back(block{"section", blockText{"mrkdwn", std::move(text)}});
  return p;
}

}  // namespace slack
