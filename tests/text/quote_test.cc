/*
 * Checks the three text functions that make arbitrary bytes fit to show: Quote, EscapeControls and
 * Line. Tables pair input bytes with the exact output expected, and a sweep over the code points
 * from U+0080 up holds EscapeControls to the escapes that Quote writes. Quote adds surrounding
 * quotes and escapes whatever is not printable, while EscapeControls leaves quotes, backslashes
 * and some unprintable characters alone. Line joins its parts and ends them with a line feed.
 */
#include "text/quote.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One table row; the name is printed on a mismatch, since the loops run all rows from a single
// line of code.
struct Case {
  const char* name;
  std::string_view in;
  std::string_view out;
};

TEST(Quote, EscapesWhatIsNotPrintableAndEveryMalformedByte) {
  // Inputs holding a NUL are built with an explicit length, because a string_view made from a
  // plain literal ends at the first NUL.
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

// Quotes and backslashes must come through unchanged here, so JSON text stays readable, and so
// must no-break spaces and private use characters, which Quote escapes. Bidirectional and
// zero-width characters are escaped because they can reorder or hide the text around them.
TEST(EscapeControls, EscapesWhatCanDriveOrHideTextAndMalformedBytes) {
  // Some literals are split in two because a hex escape takes every hex digit that follows:
  // without the break, the b of "ber" would be read as part of \xBC.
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
      {"private use and other spaces unchanged", "\xEE\x80\x80\xE2\x80\x83\xE3\x80\x80",
       "\xEE\x80\x80\xE2\x80\x83\xE3\x80\x80"},
      {"bidirectional overrides and embeddings",
       "a\xE2\x80\xAE"
       "b\xE2\x80\xAA\xE2\x80\xAC",
       R"(a\u202eb\u202a\u202c)"},
      {"bidirectional isolates", "\xE2\x81\xA6\xE2\x81\xA9", R"(\u2066\u2069)"},
      {"direction marks", "\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", R"(\u200e\u200f\u061c)"},
      {"zero-width characters", "\xE2\x80\x8B\xE2\x80\x8C\xE2\x80\x8D\xE2\x81\xA0\xEF\xBB\xBF",
       R"(\u200b\u200c\u200d\u2060\ufeff)"},
      {"soft hyphen",
       "to\xC2\xAD"
       "ken",
       R"(to\u00adken)"},
      {"line and paragraph separators",
       "a\xE2\x80\xA8"
       "b\xE2\x80\xA9",
       R"(a\u2028b\u2029)"},
      {"tag characters", "\xF3\xA0\x80\x81\xF3\xA0\x81\xA1\xF3\xA0\x81\xBF",
       R"(\U000e0001\U000e0061\U000e007f)"},
      {"unassigned, in the tag block too", "\xCD\xB8\xF3\xA0\x80\x80", R"(\u0378\U000e0000)"},
      {"non-characters", "\xEF\xB7\x90\xEF\xBF\xBE\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
       R"(\ufdd0\ufffe\uffff\U0010ffff)"},
      {"marks, variation selectors and the replacement character unchanged",
       "e\xCC\x81\xE2\x9D\xA4\xEF\xB8\x8F\xEF\xBF\xBD",
       "e\xCC\x81\xE2\x9D\xA4\xEF\xB8\x8F\xEF\xBF\xBD"},
      {"malformed bytes one by one", "\xFF\xFE", R"(\xff\xfe)"},
      {"truncated sequence at the end", "ok\xE2\x82", R"(ok\xe2\x82)"},
      {"encoded C1 overlong", "\xC0\x85", R"(\xc0\x85)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text::EscapeControls(c.in), c.out) << c.name;
}

// An option's value and the rest of a line show a character that a line must not show as
// it is in the one same form.
TEST(EscapeControls, WritesEachEscapeAsQuoteDoes) {
  std::size_t escaped = 0;
  // Starts at 0x80 because the branches below encode two bytes or more; ASCII is left to the
  // tables.
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    // Surrogates have no valid UTF-8 form, so their bytes would be escaped one by one as
    // malformed.
    if (c >= 0xD800 && c <= 0xDFFF)
      continue;
    std::string utf8;
    // Encodes c as UTF-8 by hand. For U+0085 the lead byte is 0xC0 | 2 = 0xC2 and the second 0x80
    // | 5 = 0x85; U+202E takes the three-byte branch and gives E2 80 AE.
    if (c < 0x800) {
      utf8 = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    } else if (c < 0x10000) {
      utf8 = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
              static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      utf8 = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
              static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
    const std::string line = text::EscapeControls(utf8);
    if (line == utf8)
      continue;
    ++escaped;
    // Stops at the first mismatch, as one wrong rule could otherwise report thousands of code
    // points; the message gives the code point in hex.
    ASSERT_EQ('"' + line + '"', text::Quote(utf8)) << std::hex << static_cast<unsigned>(c);
  }
  // Some were escaped: the C1 controls alone are 32.
  EXPECT_GT(escaped, 32u);
}

// The only raw line feed in a result is the one Line adds at the end, even with no parts; one
// inside a part comes out as \n, so a call cannot produce two lines.
TEST(Line, JoinsThePartsAndEscapesWhatCanDriveOrHideText) {
  struct LineCase {
    const char* name;
    std::vector<std::string_view> parts;
    std::string_view out;
  };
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
      {"an answer's body with a right-to-left override",
       {"send failed:", "body={\"error\":\"\xE2\x80\xAEgnp.exe\"}"},
       "send failed: body={\"error\":\"\\u202egnp.exe\"}\n"},
      // What was escaped already, as an answer's body is, stays as it is.
      {"escaped before", {"body=a\\nb\\u0085"}, "body=a\\nb\\u0085\n"},
      {"prose and quotes unchanged", {"\xC3\xBC \"q\" \\"}, "\xC3\xBC \"q\" \\\n"},
  };
  for (const LineCase& c : cases) {
    std::string line;
    // The parts are passed as a braced list, whose length is fixed where it is written, so each
    // size needs a call of its own. Rows may hold two parts at most: the default branch passes
    // just the first two.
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
