#include "slack/payload.h"

#include <gtest/gtest.h>

#include <string>

#include "slack/body.h"

namespace {

struct Case {
  const char* name;
  std::string title;
  std::string text;
  std::string body;
};

// The payload is checked through the body it writes: that shows every member, including
// whether the blocks' inner texts are present.
TEST(MakePayload, ShapesPlainAndTitledMessages) {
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
  };
  for (const Case& c : cases) {
    const auto made = slack::makePayload(c.title, c.text);
    ASSERT_TRUE(made.ok()) << c.name;
    const auto body = slack::WriteJSON(made.value());
    EXPECT_EQ(body, c.body) << c.name;
  }
}

}  // namespace
