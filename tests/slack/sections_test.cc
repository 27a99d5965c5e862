#include "slack/sections.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <vector>

#include "slack/body.h"
#include "slack/payload.h"
#include "support/slack_receiver.h"

namespace {

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i)
    out.append(s);
  return out;
}

// The parts' texts, each checked against the room, and the parts joined with the
// separators dropped between them checked to give back `s`.
std::vector<std::string> cut(const std::string& s, std::size_t room = slack::kSectionLimit) {
  const std::vector<slack::sectionPart> parts = slack::cutSections(s, room);
  std::vector<std::string> texts;
  std::string joined;
  bool inside = false;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const slack::sectionPart& p = parts[i];
    EXPECT_LT(p.begin, p.end) << "part " << i;
    EXPECT_EQ(p.reopens, inside) << "part " << i;
    inside = p.closes;
    if (i > 0) {
      EXPECT_LE(p.begin - parts[i - 1].end, 1u) << "part " << i;
      joined.append(s, parts[i - 1].end, p.begin - parts[i - 1].end);
    }
    joined.append(s, p.begin, p.end - p.begin);
    texts.push_back(slack::sectionText(s, p));
    EXPECT_LE(slack::utf16Length(texts.back()), room) << "part " << i;
  }
  EXPECT_FALSE(inside) << "the last part closes a code block";
  EXPECT_EQ(joined, s);
  return texts;
}

TEST(Utf16Length, CountsAsSlackAtMostDoes) {
  EXPECT_EQ(slack::utf16Length(""), 0u);
  EXPECT_EQ(slack::utf16Length("abc"), 3u);
  EXPECT_EQ(slack::utf16Length("\u00e9\u20ac"), 2u);  // two and three bytes: one each
  EXPECT_EQ(slack::utf16Length("\U0001F600x"), 3u);   // beyond U+FFFF: a surrogate pair
  EXPECT_EQ(slack::utf16Length("\xff\xe2\x82 \xed\xa0\x80"), 7u);  // each malformed byte: U+FFFD
}

TEST(CutSections, PrefersLineEndsThenSpacesThenCharacterBoundaries) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> parts;
  };
  const std::string a999 = std::string(999, 'a');
  const std::string a1000 = std::string(1000, 'a');
  const std::string b2000 = std::string(2000, 'b');
  const Case cases[] = {
      {"fits", "short text", {"short text"}},
      {"exactly the room", std::string(3000, 'x'), {std::string(3000, 'x')}},
      {"one over: a character boundary", std::string(3001, 'x'), {std::string(3000, 'x'), "x"}},
      {"at the line feed that keeps half",
       b2000 + "\n" + b2000 + " " + a999,
       {b2000, b2000 + " " + a999}},
      {"the line feed right after a full room",
       std::string(3000, 'x') + "\ny",
       {std::string(3000, 'x'), "y"}},
      {"a line feed in the first half loses to a space",
       a1000 + "\n" + a1000 + " " + b2000,
       {a1000 + "\n" + a1000, b2000}},
      {"a tab counts as a space", b2000 + "\t" + b2000, {b2000, b2000}},
      {"the last space",
       "x " + std::string(2997, 'y') + " " + b2000,
       {"x " + std::string(2997, 'y'), b2000}},
      {"no cut that leaves only white space",
       "   " + std::string(3000, 'y'),
       {"   " + std::string(2997, 'y'), "yyy"}},
      {"emoji stay whole",
       repeat("\U0001F600", 1600),
       {repeat("\U0001F600", 1500), repeat("\U0001F600", 100)}},
      {"a malformed byte is one unit",
       std::string(2999, 'x') + "\xff\xff",
       {std::string(2999, 'x') + "\xff", "\xff"}},
      {"a reference is not cut, nor at a space in its label",
       std::string(2980, 'a') + " <https://example.com/x|see the log>",
       {std::string(2980, 'a'), "<https://example.com/x|see the log>"}},
      {"a reference without a space before it",
       std::string(2990, 'a') + "<@U0123456789>",
       {std::string(2990, 'a'), "<@U0123456789>"}},
      {"a lone < protects nothing",
       std::string(2990, 'a') + "<b c d e f g h i",
       {std::string(2990, 'a') + "<b c d e f", "g h i"}},
      {"a reference longer than a section is cut",
       "<" + std::string(3500, 'r') + ">",
       {"<" + std::string(2999, 'r'), std::string(501, 'r') + ">"}},
      {"a reference after white space alone is taken apart",
       "   <" + std::string(2998, 'r') + ">",
       {"   <" + std::string(2996, 'r'), "rr>"}},
      {"an entity is not cut",
       std::string(2998, 'a') + "&amp;b",
       {std::string(2998, 'a'), "&amp;b"}},
      {"a run of backticks is not cut",
       std::string(2999, 'a') + "``x",
       {std::string(2999, 'a'), "``x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cut(c.text), c.parts);
  }
  EXPECT_TRUE(slack::cutSections("", slack::kSectionLimit).empty());
}

std::string b2000() {
  return std::string(2000, 'b');
}

TEST(CutSections, ClosesAndReopensCodeBlocks) {
  const std::string code = "```\n" + repeat("let x = 1; // some code\n", 400) + "```";
  const std::vector<std::string> parts = cut("Output:\n" + code + "\ndone");
  ASSERT_GE(parts.size(), 4u);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    SCOPED_TRACE(i);
    if (i > 0) {
      EXPECT_EQ(parts[i].substr(0, 3), "```");
    }
    if (i + 1 < parts.size()) {
      EXPECT_EQ(parts[i].substr(parts[i].size() - 3), "```");
    }
    // Every part cut at a line end, the added fences within the room.
    EXPECT_LE(parts[i].size(), slack::kSectionLimit);
    if (i + 1 < parts.size()) {
      EXPECT_GE(parts[i].size(), slack::kSectionLimit - 30);
    }
  }
  // A block that closes before the cut needs nothing added.
  EXPECT_EQ(cut("```a```" + b2000() + "\n" + b2000()),
            (std::vector<std::string>{"```a```" + b2000(), b2000()}));
}

// The payload of a long titled message, through the body it writes, against the rules
// Slack applies to what it receives.
std::vector<std::string> sectionsOf(const std::string& title, const std::string& text) {
  const auto made = slack::makePayload(title, text);
  EXPECT_TRUE(made.ok());
  if (!made.ok())
    return {};
  const auto body = slack::WriteJSON(made.value());
  const support::Answer answer = support::SlackAnswer(body);
  EXPECT_EQ(answer.status, 200) << answer.body;
  const nlohmann::json json = nlohmann::json::parse(body);
  EXPECT_TRUE(json["text"] == title + "\n" + text) << "the top-level text changed";
  std::vector<std::string> sections;
  for (const auto& block : json["blocks"])
    sections.push_back(block["text"]["text"]);
  return sections;
}

TEST(MakePayload, CutsLongTitledMessagesIntoSectionsSlackTakes) {
  const std::vector<std::string> exact = sectionsOf("T", std::string(3000, 'x'));
  EXPECT_EQ(exact, (std::vector<std::string>{"*T*", std::string(3000, 'x')}));

  const std::vector<std::string> longer = sectionsOf("T", std::string(3001, 'x'));
  EXPECT_EQ(longer, (std::vector<std::string>{"*T*", std::string(3000, 'x'), "x"}));

  // A title too long for one section: each part in bold, the text after it.
  const std::vector<std::string> title = sectionsOf(std::string(3100, 't'), "body");
  EXPECT_EQ(title, (std::vector<std::string>{"*" + std::string(2998, 't') + "*",
                                             "*" + std::string(102, 't') + "*", "body"}));
}

TEST(MakePayload, RefusesMoreBlocksThanSlackTakes) {
  // 49 full sections after the title's: 50 blocks.
  const std::string line = std::string(2999, 'x');
  const std::string fifty = line + repeat("\n" + line, 48);
  EXPECT_EQ(sectionsOf("T", fifty).size(), 50u);
  const auto refused = slack::makePayload("T", fifty + "\ny");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.failure().text,
            "message too long for one Slack message: it needs 51 sections, Slack takes 50");
  // Text made of 80-character lines: 37 whole lines to a section, 1813 lines in 50 blocks.
  std::string lines;
  for (int i = 0; i < 1813; ++i)
    lines += std::string(79, static_cast<char>('a' + i % 26)) + "-\n";
  lines.pop_back();
  const std::vector<std::string> most = sectionsOf("T", lines);
  ASSERT_EQ(most.size(), 50u);
  EXPECT_EQ(most[1].size(), 37 * 81 - 1);
  const auto over = slack::makePayload("T", lines + "\n" + std::string(80, 'z'));
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.failure().text,
            "message too long for one Slack message: it needs 51 sections, Slack takes 50");

  const auto many = slack::makePayload("T", std::string(100 * 3000, 'x'));
  ASSERT_FALSE(many.ok());
  EXPECT_EQ(many.failure().text,
            "message too long for one Slack message: it needs 101 sections, Slack takes 50");
}

// The receiver's own rules, so that a body it accepts is one Slack takes.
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
