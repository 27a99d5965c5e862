/*
 * Checks DecodeRune, which decodes one code point at a given offset and reports its value, its
 * length in bytes and whether it was well formed. Malformed input yields U+FFFD with size 1, so a
 * caller that advances by `size` always moves on and tries again at the next byte.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* name;
  std::string_view bytes;
  char32_t code;
  std::size_t size;
  bool valid;
};

TEST(DecodeRune, TakesWellFormedSequencesAndOneByteOfEveryMalformedOne) {
  // For E2 82 41 the size is 1, not 3, so the ASCII letter is left to be decoded by itself.
  // `valid` is what tells a malformed byte from a U+FFFD really present in the text.
  const Case cases[] = {
      {"ascii", "A", U'A', 1, true},
      {"nul", std::string_view("\0", 1), 0, 1, true},
      {"two bytes", "\xC3\xA9", U'\u00E9', 2, true},
      {"three bytes", "\xE2\x80\xA8", U'\u2028', 3, true},
      {"four bytes", "\xF0\x9F\x98\x80", U'\U0001F600', 4, true},
      {"highest", "\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4, true},
      {"lone continuation", "\x80", 0xFFFD, 1, false},
      {"overlong two", "\xC0\xAF", 0xFFFD, 1, false},
      {"overlong three", "\xE0\x80\xAF", 0xFFFD, 1, false},
      {"overlong four", "\xF0\x80\x80\xAF", 0xFFFD, 1, false},
      {"surrogate", "\xED\xA0\x80", 0xFFFD, 1, false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0xFFFD, 1, false},
      {"F5", "\xF5\x80\x80\x80", 0xFFFD, 1, false},
      {"FF", "\xFF", 0xFFFD, 1, false},
      {"truncated three", "\xE2\x82", 0xFFFD, 1, false},
      {"truncated before ascii", "\xE2\x82\x41", 0xFFFD, 1, false},
      {"truncated four", "\xF0\x9F\x98", 0xFFFD, 1, false},
  };
  for (const Case& c : cases) {
    const text::Rune r = text::DecodeRune(c.bytes, 0);
    EXPECT_EQ(r.code, c.code) << c.name;
    EXPECT_EQ(r.size, c.size) << c.name;
    EXPECT_EQ(r.valid, c.valid) << c.name;
  }
}

TEST(DecodeRune, StopsAtTheEndOfTheString) {
  // The view ends right after a second lead byte. At offset 2 its continuation would lie at index
  // 3, outside the view, so the result must be invalid.
  const std::string_view s("\xC3\xA9\xC3", 3);
  EXPECT_EQ(text::DecodeRune(s, 0).size, 2u);
  EXPECT_FALSE(text::DecodeRune(s, 2).valid);
}

}  // namespace
