#include "slack/body.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

slack::block section(std::string text) {
  return slack::block{"section", slack::blockText{"mrkdwn", std::move(text)}};
}

struct PayloadCase {
  const char* name;
  slack::payload p;
  std::string body;
};

std::vector<PayloadCase> payloadCases() {
  return {
      {"empty", {}, "{}"},
      {"text only", {"hi", {}}, R"({"text":"hi"})"},
      {"blocks without text",
       {"", {section("a")}},
       R"({"blocks":[{"type":"section","text":{"type":"mrkdwn","text":"a"}}]})"},
      {"block without inner text",
       {"t", {slack::block{"divider", std::nullopt}, section("")}},
       R"({"text":"t","blocks":[{"type":"divider"},)"
       R"({"type":"section","text":{"type":"mrkdwn","text":""}}]})"},
      {"strings escaped everywhere",
       {"<", {slack::block{"\"", slack::blockText{"\\", "\n"}}}},
       R"({"text":"\u003c","blocks":[{"type":"\"","text":{"type":"\\","text":"\n"}}]})"},
  };
}

TEST(WriteJSON, WritesMembersInOrderAndLeavesOutEmptyOnes) {
  for (const PayloadCase& c : payloadCases()) {
    const auto body = slack::WriteJSON(c.p);
    EXPECT_EQ(body, c.body) << c.name;
  }
}

// A large body of text as logs hold it is written in the one string reserved for it,
// never moved to a larger one (which would take up to twice its size); one with more
// escapes than that room holds still comes out whole.
TEST(WriteJSON, WritesALogsBodyInTheStringReservedForIt) {
  std::string log;
  for (int i = 0; log.size() < (1 << 20); ++i)
    log += "2027-01-02 12:00:00 INFO step " + std::to_string(i) + " of the nightly job done\n";
  const std::string body = slack::WriteJSON(slack::payload{log, {}});
  const std::size_t unescaped = log.size() + 11;
  EXPECT_GT(body.size(), unescaped);
  EXPECT_LE(body.capacity(), unescaped + unescaped / 16);

  const std::string marks(1 << 16, '<');
  std::string want = "{\"text\":\"";
  for (std::size_t i = 0; i < marks.size(); ++i)
    want += "\\u003c";
  want += "\"}";
  EXPECT_TRUE(slack::WriteJSON(slack::payload{marks, {}}) == want);
}

}  // namespace
