#include "slack/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "slack/json_escape.h"
#include "text/utf8.h"

namespace {

using namespace std::string_literals;

struct Case {
  const char* name;
  std::string in;
  std::string out;
};

// The input is copied to a buffer of its exact size, so that the sanitizers see any read
// past its end (a short std::string would hide one in its inline buffer).
std::string jsonString(std::string_view s) {
  const auto exact = std::make_unique<char[]>(s.size());
  std::copy(s.begin(), s.end(), exact.get());
  std::string out;
  slack::AppendJSONString(out, std::string_view(exact.get(), s.size()));
  return out;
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
    ASSERT_TRUE(body.ok()) << c.name;
    EXPECT_EQ(body.value(), c.body) << c.name;
  }
}

std::vector<Case> escapeCases() {
  return {
      {"empty", "", R"("")"},
      {"plain", "hello, world: 100% {ok} [x] 'y' / ~", R"("hello, world: 100% {ok} [x] 'y' / ~")"},
      {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
      {"short escapes", "\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"other controls", "\0\x01\x0b\x0e\x1f"s, R"("\u0000\u0001\u000b\u000e\u001f")"},
      {"html", "<a href=x>&amp;</a>", R"("\u003ca href=x\u003e\u0026amp;\u003c/a\u003e")"},
      {"line and paragraph separators", "a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
      {"DEL raw", "\x7f", "\"\x7f\""},
      {"non-ASCII raw", "é€😀\U0010FFFF\u2027\u202A", "\"é€😀\U0010FFFF\u2027\u202A\""},
      {"real U+FFFD raw", "\uFFFD", "\"\uFFFD\""},
  };
}

std::vector<Case> malformedCases() {
  return {
      {"FF",
       "a\xff"
       "b",
       R"("a\ufffdb")"},
      {"stray continuation", "\x80\xbf", R"("\ufffd\ufffd")"},
      {"truncated three", "\xe2\x82", R"("\ufffd\ufffd")"},
      {"truncated before ASCII", "\xe2\x82z", R"("\ufffd\ufffdz")"},
      {"truncated four at the end", "x\xf0\x9f\x98", R"("x\ufffd\ufffd\ufffd")"},
      {"truncated separator", "\xe2\x80", R"("\ufffd\ufffd")"},
      {"overlong two", "\xc0\xaf\xc1\xbf", R"("\ufffd\ufffd\ufffd\ufffd")"},
      {"overlong three", "\xe0\x80\xaf", R"("\ufffd\ufffd\ufffd")"},
      {"overlong four", "\xf0\x8f\xbf\xbf", R"("\ufffd\ufffd\ufffd\ufffd")"},
      {"surrogate", "\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
      {"F5 and above", "\xf5\x80\xf8\xfe", R"("\ufffd\ufffd\ufffd\ufffd")"},
      {"lead before a lead", "\xc3\xc3\xa9", "\"\\ufffd\xc3\xa9\""},
      {"malformed next to escapes", "<\xff>", R"("\u003c\ufffd\u003e")"},
  };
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
    ASSERT_TRUE(want.ok());
    const std::size_t size = want.value().size();
    const std::size_t fits = p.Blocks.empty() && !p.Text.empty() ? size : SIZE_MAX;
    for (const std::size_t room : {p.Text.size(), size - 1, size, size + 1, size + 64}) {
      slack::payload moved{std::string(), p.Blocks};
      moved.Text.reserve(room);
      moved.Text.assign(p.Text);
      const std::size_t capacity = moved.Text.capacity();
      const char* buffer = moved.Text.data();
      const auto got = slack::WriteJSON(std::move(moved));
      ASSERT_TRUE(got.ok());
      EXPECT_EQ(got.value(), want.value()) << want.value() << " with room for " << capacity;
      if (capacity > inlineCapacity) {
        EXPECT_EQ(got.value().data() == buffer, capacity >= fits)
            << want.value() << " with room for " << capacity;
      }
    }
  }
}

TEST(AppendJSONString, EscapesQuotesControlsHtmlAndLineSeparators) {
  for (const Case& c : escapeCases())
    EXPECT_EQ(jsonString(c.in), c.out) << c.name;
}

TEST(AppendJSONString, ReplacesEveryByteOutsideWellFormedUtf8) {
  for (const Case& c : malformedCases())
    EXPECT_EQ(jsonString(c.in), c.out) << c.name;
}

// Plain runs are scanned several bytes at a time; a byte that needs care has to be found
// wherever it sits in such a run, and a sequence may straddle two of them.
TEST(AppendJSONString, FindsEscapesAtEveryOffsetOfALongRun) {
  const Case specials[] = {
      {"quote", "\"", R"(\")"},
      {"backslash", "\\", R"(\\)"},
      {"amp", "&", R"(\u0026)"},
      {"lt", "<", R"(\u003c)"},
      {"gt", ">", R"(\u003e)"},
      {"nul", "\0"s, R"(\u0000)"},
      {"unit separator", "\x1f", R"(\u001f)"},
      {"space", " ", " "},
      {"DEL", "\x7f", "\x7f"},
      {"two bytes", "é", "é"},
      {"four bytes", "😀", "😀"},
      {"separator", "\u2028", R"(\u2028)"},
      {"stray continuation", "\x80", R"(\ufffd)"},
      {"truncated", "\xf0\x9f", R"(\ufffd\ufffd)"},
  };
  const std::string filler(19, 'a');
  for (const Case& c : specials) {
    for (std::size_t at = 0; at <= filler.size(); ++at) {
      const std::string in = filler.substr(0, at) + c.in + filler.substr(at);
      const std::string want = '"' + filler.substr(0, at) + c.out + filler.substr(at) + '"';
      EXPECT_EQ(jsonString(in), want) << c.name << " at " << at;
    }
  }
}

// Every lead byte followed by every second byte and a choice of later bytes, checked
// against the decoder: a well-formed sequence is kept, every other byte is replaced.
TEST(AppendJSONString, AgreesWithTheDecoderOnEveryLeadAndSecondByte) {
  const unsigned char later[] = {'z', 0x80, 0xa8, 0xbf, 0xc0};
  for (unsigned lead = 0x80; lead <= 0xff; ++lead) {
    for (unsigned second = 0x7f; second <= 0xff; ++second) {
      for (unsigned char third : later) {
        for (unsigned char fourth : later) {
          const std::string in{static_cast<char>(lead), static_cast<char>(second),
                               static_cast<char>(third), static_cast<char>(fourth)};
          std::string want = "\"";
          for (std::size_t pos = 0; pos < in.size();) {
            const text::Rune r = text::DecodeRune(in, pos);
            if (!r.valid)
              want += "\\ufffd";
            else if (r.code == 0x2028)
              want += "\\u2028";
            else
              want.append(in, pos, r.size);
            pos += r.size;
          }
          want += '"';
          ASSERT_EQ(jsonString(in), want) << std::hex << lead << ' ' << second << ' '
                                          << unsigned{third} << ' ' << unsigned{fourth};
        }
      }
    }
  }
}

// Texts in which every kind of byte falls at every place of a 32-byte block and across
// blocks: ASCII with and without escapes, two- to four-byte characters, separators, and
// malformed bytes of each kind, strung together by a fixed pseudo-random sequence.
std::vector<std::string> mixedTexts() {
  const std::vector<std::string> pieces = {
      "a",
      "plain words ",
      "\n",
      "\"",
      "\\",
      "<",
      "&",
      "\x01",
      "\x7f",
      "é",
      "ж",
      "€",
      "中",
      "😀",
      "\u2028",
      "\u2029",
      "\u2027",
      "\xe2\x80",
      "\xff",
      "\x80",
      "\xc0\xaf",
      "\xed\xa0\x80",
      "\xe0\x80\xaf",
      "\xf4\x90\x80\x80",
      "\xf0\x9f\x98",
      "\xc3",
      std::string(40, 'x'),
      std::string(33, '\xbf'),
  };
  std::vector<std::string> texts;
  std::uint32_t state = 1;
  for (int i = 0; i < 3000; ++i) {
    std::string t;
    const int count = i % 97;
    for (int j = 0; j < count; ++j) {
      state = state * 1664525 + 1013904223;
      t += pieces[(state >> 16) % pieces.size()];
    }
    texts.push_back(t);
  }
  // Each piece after whole blocks of ASCII, at each place of the next block.
  for (const std::string& piece : pieces) {
    for (std::size_t at = 60; at < 100; ++at)
      texts.push_back(std::string(at, 'a') + piece + "z");
  }
  // Long runs of each kind, a few blocks each.
  for (const std::string& piece : pieces) {
    std::string t;
    while (t.size() < 300)
      t += piece;
    texts.push_back(t);
  }
  return texts;
}

// Every block walk this processor can run writes exactly what the scalar walk writes, into
// a buffer of its own and over the text in the text's own buffer, told that the text is
// plain where its sizing found it so and not told.
TEST(Escapers, EachWritesWhatTheScalarOneWrites) {
  const slack::escaper& scalar = slack::ScalarEscaper();
  std::vector<std::string> texts = mixedTexts();
  for (std::vector<Case> (*table)() : {escapeCases, malformedCases}) {
    for (const Case& c : table())
      texts.push_back(c.in);
  }
  ASSERT_FALSE(slack::BlockEscapers().empty());
  for (const slack::escaper* e : slack::BlockEscapers()) {
    for (const std::string& t : texts) {
      bool unused;
      const std::size_t size = scalar.measure(t, &unused);
      std::string want(size, '\0');
      scalar.write(want.data() + size, t, false);
      bool plain;
      ASSERT_EQ(e->measure(t, &plain), size) << e->name << ": " << want;
      for (const bool told : {plain, false}) {
        const auto fresh = std::make_unique<char[]>(size + 1);
        e->write(fresh.get() + size, t, told);
        ASSERT_EQ(std::string_view(fresh.get(), size), want) << e->name << " " << told;
        // The text at the front of the buffer, the written bytes from `offset` on.
        for (const std::size_t offset : {0, 1, 9}) {
          std::string buffer = t;
          buffer.resize(std::max(t.size(), offset + size));
          e->write(buffer.data() + offset + size, std::string_view(buffer.data(), t.size()), told);
          ASSERT_EQ(buffer.substr(offset, size), want) << e->name << " in place at " << offset;
        }
      }
    }
  }
}

TEST(Escapers, TheChosenOneIsTheWidestThisProcessorRuns) {
  EXPECT_EQ(&slack::ChosenEscaper(), slack::BlockEscapers().back());
  EXPECT_STREQ(slack::BlockEscapers().front()->name, "portable");
#if defined(__x86_64__)
  EXPECT_STREQ(slack::BlockEscapers()[1]->name, "sse2");
  EXPECT_EQ(slack::BlockEscapers().size() == 3, __builtin_cpu_supports("avx2") != 0);
#endif
}

TEST(AppendJSONString, AppendsToWhatIsThere) {
  std::string out = "{\"k\":";
  slack::AppendJSONString(out, "v<");
  EXPECT_EQ(out, R"({"k":"v\u003c")");
}

}  // namespace
