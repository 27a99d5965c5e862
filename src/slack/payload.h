// The message body that incoming webhooks accept.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "error/error.h"

namespace slack {

struct blockText {
  std::string Type;
  std::string Text;
};

struct block {
  std::string Type;
  std::optional<blockText> Text;
};

struct payload {
  std::string Text;
  std::vector<block> Blocks;
};

// Plain text, or with a title Markdown section blocks: two when title and text each fit
// one section, the first showing the title in bold; else the title's parts in bold and
// then the text's, each cut to fit one section (cutSections). Both are trimmed first; the
// strings are taken by value so that a large message can be moved in rather than copied.
// A message that needs more blocks than Slack takes is refused.
error::Expected<payload> makePayload(std::string title, std::string text);

}  // namespace slack
