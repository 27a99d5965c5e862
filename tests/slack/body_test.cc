#include "slack/body.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "json/escape_cases.h"

namespace {

using json::testing::Case;
using json::testing::escapeCases;
using json::testing::malformedCases;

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

// A payload of text alone whose buffer has room for the body gets the body built in that
// buffer, the text read from where it was moved while escapes are written over it. The
// body has to be the one written to a new string, whatever the room: none to spare (the
// text read up to the buffer's very end), too little by one byte, or more than enough.
TEST(WriteJSON, BuildsTheSameBodyInTheTextsOwnBuffer) {
  std::vector<slack::payload> payloads;
  for (const PayloadCase& c : payloadCases())
    payloads.push_back(c.p);
  std::vector<std::string> texts = {
      std::string(100, '<'),
      std::string(100, '\xff'),
      [] {
        std::string s;
        for (int i = 0; i < 40; ++i)
          s += "\u2028";
        return s;
      }(),
      "line one\nline \"two\"\t<b>&</b>\u2029\x01\xe2\x80\xf0\x9f\x98\x80 tail \\ end\xc3",
  };
  for (std::vector<Case> (*table)() : {escapeCases, malformedCases}) {
    for (const Case& c : table())
      texts.push_back(c.in);
  }
  for (const std::string& t : texts) {
    payloads.push_back(slack::payload{t, {}});
    payloads.push_back(slack::payload{std::string(37, 'a') + t, {}});
  }

  const std::size_t inlineCapacity = std::string().capacity();
  for (const slack::payload& p : payloads) {
    const auto want = slack::WriteJSON(p);
    const std::size_t size = want.size();
    const std::size_t fits = p.Blocks.empty() && !p.Text.empty() ? size : SIZE_MAX;
    for (const std::size_t room : {p.Text.size(), size - 1, size, size + 1, size + 64}) {
      slack::payload moved{std::string(), p.Blocks};
      moved.Text.reserve(room);
      moved.Text.assign(p.Text);
      const std::size_t capacity = moved.Text.capacity();
      const char* buffer = moved.Text.data();
      const auto got = slack::WriteJSON(std::move(moved));
      EXPECT_EQ(got, want) << want << " with room for " << capacity;
      if (capacity > inlineCapacity) {
        EXPECT_EQ(got.data() == buffer, capacity >= fits) << want << " with room for " << capacity;
      }
    }
  }
}

}  // namespace
