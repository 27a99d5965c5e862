#include "text/unicode.h"

#include <gtest/gtest.h>

namespace {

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
    EXPECT_EQ(text::IsSpace(c.code), c.space) << std::hex << static_cast<unsigned>(c.code);
    EXPECT_EQ(text::IsPrint(c.code), c.print) << std::hex << static_cast<unsigned>(c.code);
  }
}

}  // namespace
