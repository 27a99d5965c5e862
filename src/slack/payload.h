// The message body that incoming webhooks accept.
#pragma once

#include <optional>
#include <string>
#include <vector>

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

// Plain text, or with a title two Markdown section blocks, the first showing the title in
// bold. Both are trimmed first; the strings are taken by value so that a large message
// can be moved in rather than copied.
payload makePayload(std::string title, std::string text);

}  // namespace slack
