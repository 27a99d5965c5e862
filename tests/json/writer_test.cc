/*
 * Checks json::AppendString, which appends a text to a string as a quoted JSON literal. Tables of
 * inputs and expected literals cover the escapes and malformed UTF-8, and further tests move
 * special bytes along a run and compare the result with text::DecodeRune over many byte
 * combinations. Apart from the last test, all of them go through jsonString, which supplies a
 * buffer with no spare bytes behind the input.
 */
#include "json/writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/unicode.h"

namespace {

using namespace std::string_literals;

// In the two tables below, out is the whole literal with its quotes; the table of specials further
// down leaves them off, because filler goes around it.
struct Case {
  const char* name;
  std::string in;
  std::string out;
};

std::vector<Case> escapeCases() {
  // The s suffix on the controls keeps the leading NUL, at which a plain C string would end.
  // U+2027 and U+202A are the neighbours of the two escaped separators and stay raw.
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

// The input is copied to a buffer of its exact size, so that the sanitizers see any read
// past its end (a short std::string would hide one in its inline buffer).
std::string jsonString(std::string_view s) {
  const auto exact = std::make_unique<char[]>(s.size());
  std::copy(s.begin(), s.end(), exact.get());
  const std::string_view in(exact.get(), s.size());
  std::string out;
  json::AppendString(out, in);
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

// A run of bytes written as they are is copied whole: a byte that needs care has to end it
// wherever it sits in the run.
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
    // The last offset, 19, puts the special at the very end, where substr(19) is empty rather than
    // an error. There the truncated sequence meets the end of the input; at other offsets an 'a'
    // follows it.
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
  // An ASCII letter, both ends of the continuation range 80 to BF, the byte that completes E2 80
  // A8 (U+2028), and C0, which is just past the range.
  const unsigned char later[] = {'z', 0x80, 0xa8, 0xbf, 0xc0};
  // The counters are wider than a byte, since an unsigned char would wrap at 0xff and never end
  // the loop.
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
          // Stops at the first mismatch, as there are 412,800 combinations. The casts to unsigned
          // print the bytes as hex numbers rather than characters.
          ASSERT_EQ(jsonString(in), want) << std::hex << lead << ' ' << second << ' '
                                          << unsigned{third} << ' ' << unsigned{fourth};
        }
      }
    }
  }
}

// The text already in the string must stay as it is, with the literal, including its own quotes,
// placed after it.
TEST(AppendString, AppendsToWhatIsThere) {
  std::string out = "{\"k\":";
  json::AppendString(out, "v<");
  EXPECT_EQ(out, R"({"k":"v\u003c")");
}

}  // namespace
