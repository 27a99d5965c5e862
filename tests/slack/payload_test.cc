#include "slack/payload.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

struct Case {
  const char* name;
  std::string title;
  std::string text;
  std::string body;
};

std::string sections(const std::string& title, const std::string& text) {
  return R"({"text":")" + title + R"(\n)" + text + R"(","blocks":[)" +
         R"({"type":"section","text":{"type":"mrkdwn","text":"*)" + title + R"(*"}},)" +
         R"({"type":"section","text":{"type":"mrkdwn","text":")" + text + R"("}}]})";
}

std::string textAlone(const std::string& title, const std::string& text) {
  return R"({"text":"*)" + title + R"(*\n)" + text + R"("})";
}

// The payload is checked through the body it writes: that shows every member, including
// whether the blocks' inner texts are present.
TEST(MakePayload, ShapesPlainAndTitledMessages) {
  const std::string x3000(3000, 'x');
  const std::string x3001(3001, 'x');
  const Case cases[] = {
      {"plain, trimmed", "", " \t hello slack\n", R"({"text":"hello slack"})"},
      {"white space title", " \t\n\u00A0", "hi", R"({"text":"hi"})"},
      {"both empty", "  ", "\u0085\n", "{}"},
      {"titled", "  Deploy ", "\ndone\r\n",
       R"({"text":"Deploy\ndone","blocks":[)"
       R"({"type":"section","text":{"type":"mrkdwn","text":"*Deploy*"}},)"
       R"({"type":"section","text":{"type":"mrkdwn","text":"done"}}]})"},
      {"title, empty text", "T", " \n ",
       R"({"text":"T\n","blocks":[)"
       R"({"type":"section","text":{"type":"mrkdwn","text":"*T*"}},)"
       R"({"type":"section","text":{"type":"mrkdwn","text":""}}]})"},
      {"markdown in the title passes through", "*bold* _it_ `code` <x>", "inner  spaces\n\nkept",
       R"({"text":"*bold* _it_ `code` \u003cx\u003e\ninner  spaces\n\nkept","blocks":[)"
       R"({"type":"section","text":{"type":"mrkdwn","text":"**bold* _it_ `code` \u003cx\u003e*"}},)"
       R"({"type":"section","text":{"type":"mrkdwn","text":"inner  spaces\n\nkept"}}]})"},
      {"a text of one section", "T", x3000, sections("T", x3000)},
      {"a text past one section", "T", x3001, textAlone("T", x3001)},
      {"a bold title of one section", std::string(2998, 't'), "x",
       sections(std::string(2998, 't'), "x")},
      {"a bold title past one section", std::string(2999, 't'), "x",
       textAlone(std::string(2999, 't'), "x")},
      {"a text past one section, trimmed", " T ", "\n" + x3001 + "\n", textAlone("T", x3001)},
      {"white space within the limit's count", "T", x3000 + " \n", sections("T", x3000)},
  };
  for (const Case& c : cases) {
    const auto body = slack::WriteJSON(slack::makePayload(c.title, c.text));
    EXPECT_TRUE(body == c.body) << c.name;
  }
}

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
