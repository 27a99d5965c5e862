/*
 * Checks the parsing of signed 64-bit integers in decimal, hex, octal and binary, with optional
 * sign and underscores. One table holds accepted texts with their values, one the syntax errors
 * and one the edges of the range. Syntax outranks range: a text that is both too large and
 * malformed is a syntax error.
 */
#include "options/integer.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using options::IntegerError;

struct Case {
  std::string_view in;
  std::int64_t value;  // when error is kNone
  IntegerError error;
};

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(ParseInteger, ReadsEveryBaseWithSignAndUnderscores) {
  // A leading 0 without a letter means octal, so "010" is 8. An underscore may stand between
  // digits or straight after the prefix: "0b_1_0" is binary 10, that is 2.
  const Case cases[] = {
      {"0", 0, IntegerError::kNone},        {"-0", 0, IntegerError::kNone},
      {"42", 42, IntegerError::kNone},      {"+42", 42, IntegerError::kNone},
      {"-5", -5, IntegerError::kNone},      {"010", 8, IntegerError::kNone},
      {"0x1f", 31, IntegerError::kNone},    {"0X1F", 31, IntegerError::kNone},
      {"-0x1f", -31, IntegerError::kNone},  {"0b101", 5, IntegerError::kNone},
      {"0B101", 5, IntegerError::kNone},    {"0o17", 15, IntegerError::kNone},
      {"0O17", 15, IntegerError::kNone},    {"0_7", 7, IntegerError::kNone},
      {"1_000", 1000, IntegerError::kNone}, {"0x_1f", 31, IntegerError::kNone},
      {"0b_1_0", 2, IntegerError::kNone},   {"0x7fff_ffff_ffff_ffff", kMax, IntegerError::kNone},
  };
  for (const Case& c : cases) {
    const options::IntegerResult r = options::ParseInteger(c.in);
    EXPECT_EQ(r.error, IntegerError::kNone) << c.in;
    EXPECT_EQ(r.value, c.value) << c.in;
  }
}

TEST(ParseInteger, RejectsTextOutsideTheNotation) {
  // "08" fails because 8 is no octal digit, "0_x1" because the underscore splits the prefix. The
  // last two texts are a superscript one and an Arabic-Indic three: only ASCII digits count.
  const std::string_view cases[] = {
      "",     "+",  "-",    "+-1",  "--1", " 1",    "1 ",  "1e3",      "0x",
      "0b",   "0o", "08",   "09",   "0b2", "0o8",   "0xg", "12a",      "_1",
      "1__0", "1_", "0x1_", "0_x1", "+_1", "0x__1", "1.0", "\xC2\xB9", "٣",
  };
  for (std::string_view in : cases)
    EXPECT_EQ(options::ParseInteger(in).error, IntegerError::kSyntax) << in;
  // Digits too many for 64 bits before the fault do not make it a range error.
  const std::string_view too_long[] = {
      "99999999999999999999x",
      "99999999999999999999_",
      "99999999999999999999 ",
      "-99999999999999999999__1",
      "0x1_0000_0000_0000_0000g",
      "099999999999999999999999",
      "0b11111111111111111111111111111111111111111111111111111111111111111112",
  };
  // The scan has to go on to the end after the value has overflowed, or the bad last character
  // would be missed. The text of nines with a leading 0 is octal, so its first 9 is already a
  // fault.
  for (std::string_view in : too_long)
    EXPECT_EQ(options::ParseInteger(in).error, IntegerError::kSyntax) << in;
}

TEST(ParseInteger, KeepsToTheSigned64BitRange) {
  // The negative side reaches one further than the positive: 0x8000000000000000 is 2^63, in range
  // only with a minus. The long octal text is 8^21, the same magnitude.
  const Case cases[] = {
      {"9223372036854775807", kMax, IntegerError::kNone},
      {"-9223372036854775808", kMin, IntegerError::kNone},
      {"-0x8000000000000000", kMin, IntegerError::kNone},
      {"-01000000000000000000000", kMin, IntegerError::kNone},
      {"9223372036854775808", 0, IntegerError::kRange},
      {"-9223372036854775809", 0, IntegerError::kRange},
      {"0x8000000000000000", 0, IntegerError::kRange},
      {"18446744073709551615", 0, IntegerError::kRange},  // the largest unsigned value
      {"18446744073709551616", 0, IntegerError::kRange},
      {"0x1_0000_0000_0000_0000", 0, IntegerError::kRange},
      {"99999999999999999999", 0, IntegerError::kRange},
      {"0777777777777777777777777", 0, IntegerError::kRange},
      {"9_223_372_036_854_775_808", 0, IntegerError::kRange},
  };
  for (const Case& c : cases) {
    const options::IntegerResult r = options::ParseInteger(c.in);
    EXPECT_EQ(r.error, c.error) << c.in;
    // The 0 in the range rows only fills the column; the value is compared on success alone.
    if (c.error == IntegerError::kNone) {
      EXPECT_EQ(r.value, c.value) << c.in;
    }
  }
}

}  // namespace
