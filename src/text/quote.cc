#include "text/quote.h"

#include "text/unicode.h"
#include "text/utf8.h"

namespace text {

namespace {

// Appends a backslash, `letter` and `digits` lower-case hex digits of `value`.
void appendHex(std::string& out, char letter, char32_t value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '\\';
  out += letter;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out += kHex[(value >> shift) & 0xF];
}

// The letter of the short escape for c, or 0 when c has none.
char shortEscape(char32_t c) {
  switch (c) {
    case U'\a':
      return 'a';
    case U'\b':
      return 'b';
    case U'\f':
      return 'f';
    case U'\n':
      return 'n';
    case U'\r':
      return 'r';
    case U'\t':
      return 't';
    case U'\v':
      return 'v';
    case U'"':
      return '"';
    case U'\\':
      return '\\';
    default:
      return 0;
  }
}

}  // namespace

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  std::size_t pos = 0;
  while (pos < s.size()) {
    const Rune r = DecodeRune(s, pos);
    if (!r.valid) {
      appendHex(out, 'x', static_cast<unsigned char>(s[pos]), 2);
    } else if (const char letter = shortEscape(r.code); letter != 0) {
      out += '\\';
      out += letter;
    } else if (r.code < 0x20 || r.code == 0x7F) {
      appendHex(out, 'x', r.code, 2);
    } else if (IsPrint(r.code)) {
      out.append(s, pos, r.size);
    } else if (r.code <= 0xFFFF) {
      appendHex(out, 'u', r.code, 4);
    } else {
      appendHex(out, 'U', r.code, 8);
    }
    pos += r.size;
  }
  out += '"';
  return out;
}

}  // namespace text
