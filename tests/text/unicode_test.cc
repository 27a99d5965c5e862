/*
 * Table-driven checks of UTF-8 decoding and of three code point predicates. The decoding tests
 * compare the code, size and validity returned for a byte string and an offset. The classification
 * tests need no decoder: they pass code points straight in, including surrogates and values above
 * U+10FFFF, so the predicates must answer for any 32-bit value.
 */
#include "text/unicode.h"

#include <gtest/gtest.h>

namespace {

struct RuneCase {
  const char* name;
  std::string_view bytes;
  char32_t code;
  // Bytes consumed. Malformed rows expect 1 even when more bytes belong to the broken sequence, so
  // a caller advancing by size still moves forward and does not skip the 'A' in E2 82 41.
  std::size_t size;
  bool valid;
};

TEST(DecodeRune, TakesWellFormedSequencesAndOneByteOfEveryMalformedOne) {
  // Malformed rows include sequences whose bits would yield a number: C0 AF gives 0x2F, an
  // overlong slash, ED A0 80 gives 0xD800, and F4 90 80 80 gives 0x110000. The NUL row passes a
  // length because a view built from the bare literal would be empty.
  const RuneCase cases[] = {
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
  for (const RuneCase& c : cases) {
    const text::Rune r = text::DecodeRune(c.bytes, 0);
    EXPECT_EQ(r.code, c.code) << c.name;
    EXPECT_EQ(r.size, c.size) << c.name;
    EXPECT_EQ(r.valid, c.valid) << c.name;
  }
}

TEST(DecodeRune, StopsAtTheEndOfTheString) {
  // Offsets 0 and 1 hold a complete character; offset 2 holds a lead byte whose continuation would
  // lie past the view's end.
  const std::string_view s("\xC3\xA9\xC3", 3);
  EXPECT_EQ(text::DecodeRune(s, 0).size, 2u);
  EXPECT_FALSE(text::DecodeRune(s, 2).valid);
}

// The two flags are independent: only U+0020 expects both, while controls such as 0x7F expect
// neither.
struct Case {
  char32_t code;
  bool space;
  bool print;
};

TEST(Unicode, ClassifiesByTheCharacterDatabase) {
  const Case cases[] = {
      {U' ', true, true},       {U'\t', true, false},
      {U'\r', true, false},     {0x1C, false, false},  // a C0 control outside tab..carriage return
      {0x85, true, false},      {0xA0, true, false},
      {0x1680, true, false},    {0x2000, true, false},
      {0x200A, true, false},    {0x2028, true, false},
      {0x2029, true, false},    {0x3000, true, false},
      {0x180E, false, false},  // a format character since Unicode 6.3
      {0x200B, false, false},   {0xAD, false, false},
      {0x7F, false, false},     {U'A', false, true},
      {U'~', false, true},      {0x301, false, true},    // combining acute accent
      {0x20AC, false, true},                             // euro sign
      {0xFFFD, false, true},    {0x1F600, false, true},  // an emoji from Unicode 6.1
      {0x1FAE8, false, true},                            // an emoji first assigned in Unicode 15
      {0x378, false, false},                             // unassigned
      {0xE000, false, false},                            // private use
      {0xD800, false, false},                            // surrogate
      {0xF0000, false, false},                           // supplementary private use
      {0x110000, false, false}, {0xFFFFFFFF, false, false},
  };
  for (const Case& c : cases) {
    // The cast prints the code point as a hex number, which identifies the failing row.
    EXPECT_EQ(text::IsSpace(c.code), c.space) << std::hex << static_cast<unsigned>(c.code);
    EXPECT_EQ(text::IsPrint(c.code), c.print) << std::hex << static_cast<unsigned>(c.code);
  }
}

TEST(Unicode, TellsWhatALineMustNotShowAsItIs) {
  struct UnsafeCase {
    char32_t code;
    bool unsafe;
  };
  // This is not the inverse of IsPrint: private use U+E000 is unprintable above yet accepted here.
  // Noncharacters are refused, both U+FDD0 to U+FDEF and those ending in FFFE or FFFF, such as
  // 0x1FFFF.
  const UnsafeCase cases[] = {
      {U'a', false},    {U' ', false},    {0x00, true},       {0x1B, true},     {0x7F, true},
      {0x85, true},     {0x9B, true},     {0xA0, false},      {0xAD, true},     {0x301, false},
      {0x378, true},    {0x61C, true},    {0x180E, true},     {0x200B, true},   {0x200D, true},
      {0x200E, true},   {0x200F, true},   {0x2028, true},     {0x2029, true},   {0x202A, true},
      {0x202E, true},   {0x2060, true},   {0x2066, true},     {0x2069, true},   {0x20AC, false},
      {0xE000, false},  {0xFDD0, true},   {0xFDEF, true},     {0xFE0F, false},  {0xFEFF, true},
      {0xFFFD, false},  {0xFFFE, true},   {0xFFFF, true},     {0x1F600, false}, {0x1FFFF, true},
      {0xE0000, true},  {0xE0001, true},  {0xE0041, true},    {0xE007F, true},  {0xF0000, false},
      {0x10FFFF, true}, {0x110000, true}, {0xFFFFFFFF, true},
  };
  for (const UnsafeCase& c : cases)
    EXPECT_EQ(text::IsUnsafeInLine(c.code), c.unsafe) << std::hex << static_cast<unsigned>(c.code);
}

}  // namespace
