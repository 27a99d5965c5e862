#include "json/writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/escape_cases.h"
#include "json/escapers.h"
#include "json_scalar.h"
#include "text/utf8.h"

namespace {

using namespace std::string_literals;
using json::testing::Case;
using json::testing::escapeCases;
using json::testing::malformedCases;

// The input is copied to a buffer of its exact size, so that the sanitizers see any read
// past its end (a short std::string would hide one in its inline buffer).
std::string jsonString(std::string_view s) {
  const auto exact = std::make_unique<char[]>(s.size());
  std::copy(s.begin(), s.end(), exact.get());
  std::string out;
  json::AppendString(out, std::string_view(exact.get(), s.size()));
  return out;
}

TEST(AppendString, EscapesQuotesControlsHtmlAndLineSeparators) {
  for (const Case& c : escapeCases())
    EXPECT_EQ(jsonString(c.in), c.out) << c.name;
}

TEST(AppendString, ReplacesEveryByteOutsideWellFormedUtf8) {
  for (const Case& c : malformedCases())
    EXPECT_EQ(jsonString(c.in), c.out) << c.name;
}

// Plain runs are scanned several bytes at a time; a byte that needs care has to be found
// wherever it sits in such a run, and a sequence may straddle two of them.
TEST(AppendString, FindsEscapesAtEveryOffsetOfALongRun) {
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
TEST(AppendString, AgreesWithTheDecoderOnEveryLeadAndSecondByte) {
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
  const json::escaper& scalar = fuzz::ScalarEscaper();
  std::vector<std::string> texts = mixedTexts();
  for (std::vector<Case> (*table)() : {escapeCases, malformedCases}) {
    for (const Case& c : table())
      texts.push_back(c.in);
  }
  ASSERT_FALSE(json::BlockEscapers().empty());
  for (const json::escaper* e : json::BlockEscapers()) {
    for (const std::string& t : texts) {
      bool unused;
      const std::size_t size = scalar.measure(t, &unused);
      std::string want(size, '\0');
      scalar.write(want.data() + size, t, false);
      bool plain;
      ASSERT_EQ(e->measure(t, &plain), size) << e->name << ": " << want;
      for (const bool plainGiven : {plain, false}) {
        const auto fresh = std::make_unique<char[]>(size + 1);
        e->write(fresh.get() + size, t, plainGiven);
        ASSERT_EQ(std::string_view(fresh.get(), size), want) << e->name << " " << plainGiven;
        // The text at the front of the buffer, the written bytes from `offset` on.
        for (const std::size_t offset : {0, 1, 9}) {
          std::string buffer = t;
          buffer.resize(std::max(t.size(), offset + size));
          e->write(buffer.data() + offset + size, std::string_view(buffer.data(), t.size()),
                   plainGiven);
          ASSERT_EQ(buffer.substr(offset, size), want) << e->name << " in place at " << offset;
        }
      }
    }
  }
}

TEST(Escapers, TheChosenOneIsTheWidestThisProcessorRuns) {
  EXPECT_EQ(&json::ChosenEscaper(), json::BlockEscapers().back());
  EXPECT_STREQ(json::BlockEscapers().front()->name, "portable");
#if defined(__x86_64__)
  EXPECT_STREQ(json::BlockEscapers()[1]->name, "sse2");
  EXPECT_EQ(json::BlockEscapers().size() == 3, __builtin_cpu_supports("avx2") != 0);
#endif
}

TEST(AppendString, AppendsToWhatIsThere) {
  std::string out = "{\"k\":";
  json::AppendString(out, "v<");
  EXPECT_EQ(out, R"({"k":"v\u003c")");
}

}  // namespace
