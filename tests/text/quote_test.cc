/*
 * Tables of input and expected output fix the behaviour of three functions. Quote wraps its input
 * in double quotes and escapes whatever is not printable, EscapeControls adds no quotes and
 * escapes only controls and malformed bytes, and Line joins parts into one line with the same
 * narrow escaping.
 */
#include "text/quote.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Both strings are views so that a case can carry a NUL byte by giving its length. The name is
// printed when a case fails.
struct Case {
  const char* name;
  std::string_view in;
  std::string_view out;
};

TEST(Quote, EscapesWhatIsNotPrintableAndEveryMalformedByte) {
  // Raw literals keep backslashes as they are, so the output expected for NUL is six characters
  // long, quotes included. Outputs with real UTF-8 bytes need ordinary literals. Where a letter
  // such as A follows a hex escape, the literal is split, because the escape would take it as
  // another hex digit.
  const Case cases[] = {
      {"empty", "", R"("")"},
      {"plain", "abc 123", R"("abc 123")"},
      {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
      {"short escapes", "\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {"nul", std::string_view("\0", 1), R"("\x00")"},
      {"other controls", "\x01\x1b\x1f\x7f", R"("\x01\x1b\x1f\x7f")"},
      {"C1 control", "\xC2\x85", R"("\u0085")"},
      {"no-break space", "\xC2\xA0", R"("\u00a0")"},
      {"soft hyphen", "\xC2\xAD", R"("\u00ad")"},
      {"letters and symbols unchanged", "\xC3\xA9\xE2\x82\xAC", "\"\xC3\xA9\xE2\x82\xAC\""},
      {"combining mark unchanged", "e\xCC\x81", "\"e\xCC\x81\""},
      {"replacement character unchanged", "\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},
      {"unassigned", "\xCD\xB8", R"("\u0378")"},
      {"private use", "\xEE\x80\x80", R"("\ue000")"},
      {"line separator", "\xE2\x80\xA8", R"("\u2028")"},
      {"last of the basic plane", "\xEF\xBF\xBF", R"("\uffff")"},
      {"astral printable unchanged", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"astral not printable", "\xF3\xB0\x80\x80", R"("\U000f0000")"},
      {"highest code point", "\xF4\x8F\xBF\xBF", R"("\U0010ffff")"},
      {"malformed bytes one by one", "\xFF\xFE", R"("\xff\xfe")"},
      {"lone continuation", "a\x80z", R"("a\x80z")"},
      {"truncated sequence", "\xE2\x82", R"("\xe2\x82")"},
      {"truncated before ascii",
       "\xE2\x82"
       "A",
       R"("\xe2\x82A")"},
      {"encoded surrogate", "\xED\xA0\x80", R"("\xed\xa0\x80")"},
      {"overlong slash", "\xC0\xAF", R"("\xc0\xaf")"},
      {"above the code space", "\xF4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text::Quote(c.in), c.out) << c.name;
}

// Unlike Quote, this leaves quotes, backslashes, U+00A0 and U+2028 alone. The overlong pair C0 85
// does not count as U+0085: it comes out as two \x escapes.
TEST(EscapeControls, EscapesOnlyControlsAndMalformedBytes) {
  const Case cases[] = {
      {"empty", "", ""},
      {"plain", "no_service", "no_service"},
      {"quote and backslash unchanged", R"({"error":"a\"b\\c"})", R"({"error":"a\"b\\c"})"},
      {"short escapes", "\a\b\f\n\r\t\v", R"(\a\b\f\n\r\t\v)"},
      {"nul", std::string_view("a\0b", 3), R"(a\x00b)"},
      {"escape sequence", "\x1b]0;title\a\x1b[2J", R"(\x1b]0;title\a\x1b[2J)"},
      {"delete", "\x7f", R"(\x7f)"},
      {"C1 controls", "\xC2\x80\xC2\x85\xC2\x9B\xC2\x9F", R"(\u0080\u0085\u009b\u009f)"},
      {"no-break space unchanged", "\xC2\xA0", "\xC2\xA0"},
      {"prose unchanged",
       "Fehler: \xC3\xBC"
       "ber \xE2\x82\xAC \xF0\x9F\x98\x80",
       "Fehler: \xC3\xBC"
       "ber \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"other unprintables unchanged", "\xE2\x80\xA8\xEE\x80\x80", "\xE2\x80\xA8\xEE\x80\x80"},
      {"malformed bytes one by one", "\xFF\xFE", R"(\xff\xfe)"},
      {"truncated sequence at the end", "ok\xE2\x82", R"(ok\xe2\x82)"},
      {"encoded C1 overlong", "\xC0\x85", R"(\xc0\x85)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text::EscapeControls(c.in), c.out) << c.name;
}

TEST(Line, JoinsThePartsAndEscapesTheirControlsOnly) {
  struct LineCase {
    const char* name;
    std::vector<std::string_view> parts;
    std::string_view out;
  };
  // The final line feed is the only real one in any output: a part "a\nb" comes out as a,
  // backslash, n, b. With no parts the line feed still stands.
  const LineCase cases[] = {
      {"one part", {"ok"}, "ok\n"},
      {"parts joined by single spaces",
       {"send failed:", "Post \"https://h\": x"},
       "send failed: Post \"https://h\": x\n"},
      {"no parts", {}, "\n"},
      {"a line feed inside a part", {"read message error:", "a\nb"}, "read message error: a\\nb\n"},
      {"a certificate's name with C1 controls",
       {"send failed:",
        "subject name 'ctl\xC2\x9B"
        "2J\xC2\x85name'"},
       "send failed: subject name 'ctl\\u009b2J\\u0085name'\n"},
      {"malformed bytes and DEL", {"x", "\xFF\x7F"}, "x \\xff\\x7f\n"},
      // What was escaped already, as an answer's body is, stays as it is.
      {"escaped before", {"body=a\\nb\\u0085"}, "body=a\\nb\\u0085\n"},
      {"prose and quotes unchanged", {"\xC3\xBC \"q\" \\"}, "\xC3\xBC \"q\" \\\n"},
  };
  for (const LineCase& c : cases) {
    std::string line;
    // Each call writes its parts out as a braced list, so the vector is spread by its size. The
    // default branch passes just the first two parts; a case with three needs a branch of its own.
    switch (c.parts.size()) {
      case 0:
        line = text::Line({});
        break;
      case 1:
        line = text::Line({c.parts[0]});
        break;
      default:
        line = text::Line({c.parts[0], c.parts[1]});
        break;
    }
    EXPECT_EQ(line, c.out) << c.name;
  }
}

}  // namespace
