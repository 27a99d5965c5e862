// Texts and how the JSON writer writes them as strings, shared by the tests of the writer
// and of the bodies built with it.
#pragma once

#include <string>
#include <vector>

namespace json::testing {

using namespace std::string_literals;

// Pairs input bytes with the exact JSON string expected for them, surrounding quotes included, and
// a name to label a failure. One table holds well-formed UTF-8, the other byte sequences that
// break its rules.
struct Case {
  const char* name;
  std::string in;
  std::string out;
};

// U+2027 and U+202A, the neighbours of the two escaped separators, stay raw. The `s` suffix keeps
// the leading NUL, at which a plain literal would end.
inline std::vector<Case> escapeCases() {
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

inline std::vector<Case> malformedCases() {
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

}  // namespace json::testing
