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

// A large body takes its own size and no more: a string grown while it is written would
// take up to twice it.
TEST(WriteJSON, ReservesTheBodyAtItsSize) {
  std::string text;
  for (int i = 0; i < 20000; ++i)
    text += "line <" + std::to_string(i) + "> \"quoted\" \u00e9\u2028\xff\n";
  for (const slack::payload& p :
       {slack::payload{text, {}}, slack::payload{text, {section(text), section("")}}}) {
    const std::string body = slack::WriteJSON(p);
    EXPECT_EQ(body.capacity(), body.size());
  }
}

}  // namespace
