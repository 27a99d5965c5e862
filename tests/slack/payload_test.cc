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

}  // namespace
