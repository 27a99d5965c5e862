/*
 * Keeps the whole help screen as one compile-time constant and hands it to the caller's stream, so
 * the caller picks the destination.
 */
#include "cli/usage.h"

#include <string_view>

namespace cli {

namespace {

// Adjacent literals join into one string, so each line needs its own \n. The text is not generated
// from the table in RegisterOptions; an option changed there must be edited here by hand.
constexpr std::string_view kHelp =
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

}  // namespace

void Usage(io::Output& w) {
  w.Write(kHelp);
}

}  // namespace cli
