#include "text/unicode.h"

#include <utf8proc.h>

namespace text {

namespace {

// A value beyond the code space is unassigned (utf8proc's category Cn), also where it turns
// negative as utf8proc_int32_t.
utf8proc_category_t category(char32_t c) {
  return utf8proc_category(static_cast<utf8proc_int32_t>(c));
}

}  // namespace

// utf8proc_iterate takes exactly the well-formed sequences of RFC 3629.
Rune DecodeRune(std::string_view s, std::size_t pos) {
  utf8proc_int32_t code = 0;
  const utf8proc_ssize_t size =
      utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data()) + pos,
                       static_cast<utf8proc_ssize_t>(s.size() - pos), &code);
  if (size < 0)
    return Rune{0xFFFD, 1, false};
  return Rune{static_cast<char32_t>(code), static_cast<std::size_t>(size), true};
}

// The White_Space property is the three separator categories plus the C0 controls
// tab to carriage return and U+0085; utf8proc carries the categories, not the property.
bool IsSpace(char32_t c) {
  if ((c >= 0x09 && c <= 0x0D) || c == 0x85)
    return true;
  switch (category(c)) {
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return true;
    default:
      return false;
  }
}

bool IsPrint(char32_t c) {
  if (c == U' ')
    return true;
  const utf8proc_category_t cat = category(c);
  return cat >= UTF8PROC_CATEGORY_LU && cat <= UTF8PROC_CATEGORY_SO;
}

// Unassigned code points go with the rest: a terminal that knows a later Unicode than
// utf8proc may take one for a format character, and non-characters are in this category.
bool IsUnsafeInLine(char32_t c) {
  switch (category(c)) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_CS:
      return true;
    default:
      return false;
  }
}

}  // namespace text
