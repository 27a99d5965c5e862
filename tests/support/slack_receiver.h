// A receiver that takes a body the way Slack's incoming webhooks do, by the rules Slack
// documents for them, and answers as Slack does: 200 "ok", or 400 with Slack's error code.
#pragma once

#include <cstddef>
#include <string_view>

#include "support/test_server.h"

namespace support {

// The most blocks, and the most characters of one section's text, that Slack takes.
inline constexpr std::size_t kSlackBlocks = 50;
inline constexpr std::size_t kSlackSectionCharacters = 3000;

// Slack's answer to `body`: 400 "invalid_payload" for anything but a JSON object; 400
// "no_text" for an object with neither a "text" nor "blocks"; 400 "invalid_blocks" for
// more than 50 blocks, a block that is not a section of mrkdwn or plain_text text, or a
// section text that is empty, all white space or longer than 3000 characters; else 200
// "ok". A "text" of any length is taken: Slack truncates one beyond 40,000 characters
// itself and still answers "ok".
Answer SlackAnswer(std::string_view body);

// SlackAnswer as a TestServer handler: server.On("/hook", support::SlackWebhook).
Answer SlackWebhook(const Request& request);

// The length of a UTF-8 text in UTF-16 code units, as Slack's limits count characters.
std::size_t SlackCharacters(std::string_view utf8);

}  // namespace support
