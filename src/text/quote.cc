#include "text/quote.h"

#include "text/unicode.h"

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

// The letter of the short escape for the control character c, or 0 when c has none.
char shortEscape(char32_t c) {
  constexpr std::string_view kControls = "\a\b\f\n\r\t\v";
  const std::size_t at = kControls.find(static_cast<char>(c));
  return at == std::string_view::npos ? 0 : "abfnrtv"[at];
}

enum class escapes { kQuoted, kControlsOnly };

// Appends s, each character written as Quote writes it inside the quotes, or with
// kControlsOnly, only the characters a line must not show as they are (IsUnsafeInLine) and
// malformed bytes escaped. Quote escapes every character that is not printable, and so all
// of those too, in the same form.
void appendEscaped(std::string& out, std::string_view s, escapes which) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    const Rune r = DecodeRune(s, pos);
    const char32_t c = r.code;
    if (!r.valid) {
      appendHex(out, 'x', static_cast<unsigned char>(s[pos]), 2);
    } else if (c < 0x20 || c == 0x7F) {
      if (const char letter = shortEscape(c); letter != 0) {
        out += '\\';
        out += letter;
      } else {
        appendHex(out, 'x', c, 2);
      }
    } else if (which == escapes::kQuoted && (c == U'"' || c == U'\\')) {
      out += '\\';
      out += static_cast<char>(c);
    } else if (which == escapes::kControlsOnly ? (c < 0x80 || !IsUnsafeInLine(c)) : IsPrint(c)) {
      out.append(s, pos, r.size);
    } else if (c <= 0xFFFF) {
      appendHex(out, 'u', c, 4);
    } else {
      appendHex(out, 'U', c, 8);
    }
    pos += r.size;
  }
}

}  // namespace

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  appendEscaped(out, s, escapes::kQuoted);
  out += '"';
  return out;
}

std::string EscapeControls(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  appendEscaped(out, s, escapes::kControlsOnly);
  return out;
}

std::string Line(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (auto part = parts.begin(); part != parts.end(); ++part) {
    if (part != parts.begin())
      joined += ' ';
    joined.append(*part);
  }
  // Escaping text that was escaped before changes nothing: the escapes are printable ASCII.
  std::string line = EscapeControls(joined);
  line += '\n';
  return line;
}

}  // namespace text
