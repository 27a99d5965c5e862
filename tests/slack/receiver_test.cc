// The Slack-like receiver's own rules, so that a body it accepts is one Slack takes.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "support/slack_receiver.h"

namespace {

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i)
    out.append(s);
  return out;
}

TEST(SlackReceiver, AnswersAsSlackDoes) {
  struct Case {
    std::string body;
    int status;
    std::string answer;
  };
  const auto section = [](const std::string& text, const std::string& type = "mrkdwn") {
    return R"({"type":"section","text":{"type":")" + type + R"(","text":")" + text + R"("}})";
  };
  const Case cases[] = {
      {R"({"text":"hi"})", 200, "ok"},
      {"[1]", 400, "invalid_payload"},
      {"not json", 400, "invalid_payload"},
      {std::string("{\"text\":\"\xff\"}"), 400, "invalid_payload"},
      {"{}", 400, "no_text"},
      {R"({"text":""})", 400, "no_text"},
      // Slack truncates a longer text itself and takes the message.
      {R"({"text":")" + std::string(40'000, 'x') + R"("})", 200, "ok"},
      {R"({"text":")" + std::string(40'001, 'x') + R"("})", 200, "ok"},
      {R"({"text":")" + repeat("\U0001F600", 100'000) + R"("})", 200, "ok"},
      {R"({"blocks":[)" + section("a") + "]}", 200, "ok"},
      {R"({"blocks":[)" + section("a", "plain_text") + "]}", 200, "ok"},
      {R"({"blocks":[)" + section("a", "html") + "]}", 400, "invalid_blocks"},
      {R"({"blocks":[{"type":"divider"}]})", 400, "invalid_blocks"},
      {R"({"blocks":[{"type":"section"}]})", 400, "invalid_blocks"},
      {R"({"text":"t","blocks":[)" + section("") + "]}", 400, "invalid_blocks"},
      {R"({"text":"t","blocks":[)" + section(" \\n\\t\u00a0") + "]}", 400, "invalid_blocks"},
      {R"({"text":"t","blocks":[)" + section(std::string(3000, 'x')) + "]}", 200, "ok"},
      {R"({"text":"t","blocks":[)" + section(std::string(3001, 'x')) + "]}", 400, "invalid_blocks"},
      {R"({"text":"t","blocks":[)" + section(repeat("\U0001F600", 1500)) + "]}", 200, "ok"},
      {R"({"text":"t","blocks":[)" + section(repeat("\\ud83d\\ude00", 1500) + "x") + "]}", 400,
       "invalid_blocks"},
      {R"({"text":"t","blocks":[)" + repeat(section("a") + ",", 49) + section("a") + "]}", 200,
       "ok"},
      {R"({"text":"t","blocks":[)" + repeat(section("a") + ",", 50) + section("a") + "]}", 400,
       "invalid_blocks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 80));
    const support::Answer a = support::SlackAnswer(c.body);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.body, c.answer);
  }
}

}  // namespace
