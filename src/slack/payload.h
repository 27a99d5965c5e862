// The message body that incoming webhooks accept, and its JSON.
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

// Plain text; or, with a title, the title and the text as "text" and two Markdown section
// blocks, the first showing the title in bold, when the bold title and the text each fit
// one section; else "text" alone, the bold title on the first line and the text after it
// (Slack shows it as the two sections would, and truncates it itself beyond 40,000
// characters). Both are trimmed first; the strings are taken by value so that a large
// message can be moved in rather than copied.
payload makePayload(std::string title, std::string text);

// The payload as one compact JSON object, members in record order, empty "text" and
// "blocks" of the payload left out. Memory running out throws std::bad_alloc.
std::string WriteJSON(const payload& p);

}  // namespace slack
