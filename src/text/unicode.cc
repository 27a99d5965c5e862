#include "text/unicode.h"

#include <utf8proc.h>

namespace text {

namespace {

utf8proc_category_t category(char32_t c) {
  // Values beyond the code space would turn negative as utf8proc_int32_t; they are
  // unassigned all the same.
  if (c > 0x10FFFF)
    return UTF8PROC_CATEGORY_CN;
  return utf8proc_category(static_cast<utf8proc_int32_t>(c));
}

}  // namespace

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
