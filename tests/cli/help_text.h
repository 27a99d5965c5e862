// The help text as users see it, written out here independently of the program's copy.
#pragma once

#include <string_view>

namespace expected {

inline constexpr std::string_view kHelp =
    "hookcast - send a message to Slack (Incoming Webhook)\n"
    "\n"
    "Usage:\n"
    "  hookcast [options] <message...>\n"
    "  echo \"message\" | hookcast [options]\n"
    "\n"
    "Options:\n"
    "  --title <title>       Message title (shown as bold)\n"
    "  --webhook <url>       Slack Incoming Webhook URL\n"
    "  -V, --version             show version\n"
    "  -h, --help     show this help\n"
    "\n"
    "Environment:\n"
    "  SLACK_WEBHOOK_URL   Slack Incoming Webhook URL\n"
    "\n"
    "Examples:\n"
    "  export SLACK_WEBHOOK_URL=\"https://hooks.slack.com/services/XXX/YYY/ZZZ\"\n"
    "  hookcast \"hello slack\"\n"
    "  echo \"hello from stdin\" | hookcast\n";

}  // namespace expected
