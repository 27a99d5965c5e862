/*
 * Runs one table through both Trim and TrimInPlace, so that the two must agree, then checks that
 * the in-place form keeps its storage. Many cases put malformed UTF-8 next to white space, where
 * trimming from the back could mistake stray bytes for a space.
 */
#include "text/trim.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* name;
  std::string_view in;
  std::string_view out;
};

// Every White_Space character, as UTF-8.
constexpr std::string_view kAllSpace =
    " \t\n\v\f\r"
    "\xC2\x85"
    "\xC2\xA0"
    "\xE1\x9A\x80"
    "\xE2\x80\x80\xE2\x80\x81\xE2\x80\x82\xE2\x80\x83\xE2\x80\x84\xE2\x80\x85"
    "\xE2\x80\x86\xE2\x80\x87\xE2\x80\x88\xE2\x80\x89\xE2\x80\x8A"
    "\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F"
    "\xE3\x80\x80";

// Must stay above kCases, which holds a view into this string: objects at namespace scope in one
// file are initialized in order of definition.
const std::string kPadded = std::string(kAllSpace) + "a b" + std::string(kAllSpace);

// In the stray continuation case, E2 80 80 would be the space U+2000, but one more 80 follows it.
// The text therefore ends in a malformed byte and nothing is removed.
const Case kCases[] = {
    {"empty", "", ""},
    {"nothing to trim", "a", "a"},
    {"only space", " \t\n", ""},
    {"every white space class at both ends", kPadded, "a b"},
    {"every white space class alone", kAllSpace, ""},
    {"inner space stays", "  a \xC2\xA0 b  ", "a \xC2\xA0 b"},
    {"mongolian vowel separator is not space",
     "\xE1\xA0\x8E"
     "a\xE1\xA0\x8E",
     "\xE1\xA0\x8E"
     "a\xE1\xA0\x8E"},
    {"zero width space is not space",
     "\xE2\x80\x8B"
     " a \xE2\x80\x8B",
     "\xE2\x80\x8B"
     " a \xE2\x80\x8B"},
    {"malformed byte at the front stops the trim", " \xFF a ", "\xFF a"},
    {"malformed byte at the back stops the trim", " a \xFF ", "a \xFF"},
    {"lone continuation byte at the back", " a\x80 ", "a\x80"},
    {"continuation after a space is not part of it", "a \x80", "a \x80"},
    // The last three bytes look like the end of U+2028 but their lead byte is missing.
    {"truncated sequence at the back", "a\x80\xA8 ", "a\x80\xA8"},
    {"space split by a stray continuation", "a\xE2\x80\x80\x80", "a\xE2\x80\x80\x80"},
    {"truncated space at the front", "\xE2\x80 a", "\xE2\x80 a"},
    {"truncated space at the back", "a \xE2\x80", "a \xE2\x80"},
    {"encoded surrogate at the back", "a\xED\xA0\x80 ", "a\xED\xA0\x80"},
    {"four continuation bytes", "a\x80\x80\x80\x80 ", "a\x80\x80\x80\x80"},
    {"multibyte text next to space", " \xC3\xA9\xF0\x9F\x98\x80 ", "\xC3\xA9\xF0\x9F\x98\x80"},
};

TEST(Trim, RemovesUnicodeWhiteSpaceAtBothEnds) {
  for (const Case& c : kCases) {
    EXPECT_EQ(text::Trim(c.in), c.out) << c.name;
    // TrimInPlace changes its argument, so each case gets a copy of its own.
    std::string s(c.in);
    text::TrimInPlace(s);
    EXPECT_EQ(s, c.out) << c.name;
  }
}

TEST(TrimInPlace, KeepsTheBuffer) {
  std::string s(1000, ' ');
  s.replace(400, 3, "abc");
  // The text starts at offset 400. For data() to stay the same while the content becomes "abc",
  // those three bytes have to move to the front of the existing buffer.
  const char* buffer = s.data();
  text::TrimInPlace(s);
  EXPECT_EQ(s, "abc");
  EXPECT_EQ(s.data(), buffer);
}

}  // namespace
