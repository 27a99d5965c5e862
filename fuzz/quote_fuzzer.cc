// text::Quote: the output is one double-quoted string, in valid UTF-8, that decodes back
// to the input bytes, and each character takes the one form meant for it: a short escape
// where there is one, \x for other ASCII controls and malformed bytes, \u or \U for other
// characters that are not printable, and itself otherwise. text::EscapeControls escapes
// what a line must not show as it is and malformed bytes alone, the same way.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "check.h"
#include "oracle.h"
#include "text/quote.h"
#include "text/unicode.h"

namespace {

// The backslash escape letter for c, or 0 when c has none.
char shortEscape(char32_t c) {
  switch (c) {
    case '\a':
      return 'a';
    case '\b':
      return 'b';
    case '\f':
      return 'f';
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '\t':
      return 't';
    case '\v':
      return 'v';
    case '"':
      return '"';
    case '\\':
      return '\\';
    default:
      return 0;
  }
}

std::optional<char32_t> hex(std::string_view s, std::size_t pos, std::size_t digits) {
  if (s.size() - pos < digits)
    return std::nullopt;
  char32_t c = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const char h = s[pos + i];
    if (h >= '0' && h <= '9')
      c = c * 16 + static_cast<char32_t>(h - '0');
    else if (h >= 'a' && h <= 'f')
      c = c * 16 + static_cast<char32_t>(h - 'a' + 10);
    else
      return std::nullopt;
  }
  return c;
}

// Reads the quoted string q against the input it was made from, one input character at a
// time; the text of the first departure from the expected form, or nothing.
std::optional<std::string> departure(std::string_view in, std::string_view q) {
  if (q.size() < 2 || q.front() != '"' || q.back() != '"')
    return "not in double quotes";
  const std::string_view body = q.substr(1, q.size() - 2);
  std::size_t at = 0;  // in body
  for (std::size_t pos = 0; pos < in.size();) {
    const std::size_t n = fuzz::SequenceLength(in, pos);
    const std::string here = "input offset " + std::to_string(pos);
    if (at >= body.size())
      return "output ends early, " + here;
    if (n == 0) {
      const std::optional<char32_t> b = hex(body, at + 2, 2);
      if (body.compare(at, 2, "\\x") != 0 || !b || *b != static_cast<unsigned char>(in[pos]))
        return "malformed byte not written as \\x, " + here;
      at += 4;
      pos += 1;
      continue;
    }
    const char32_t c = fuzz::CodePoint(in, pos, n);
    if (const char letter = shortEscape(c); letter != 0) {
      if (body[at] != '\\' || at + 1 >= body.size() || body[at + 1] != letter)
        return "short escape expected, " + here;
      at += 2;
    } else if (c < 0x20 || c == 0x7F) {
      const std::optional<char32_t> b = hex(body, at + 2, 2);
      if (body.compare(at, 2, "\\x") != 0 || !b || *b != c)
        return "control not written as \\x, " + here;
      at += 4;
    } else if (text::IsPrint(c)) {
      if (body.compare(at, n, in.substr(pos, n)) != 0)
        return "printable character not written as itself, " + here;
      at += n;
    } else {
      const bool wide = c > 0xFFFF;
      const std::size_t digits = wide ? 8 : 4;
      const std::optional<char32_t> v = hex(body, at + 2, digits);
      if (body.compare(at, 2, wide ? "\\U" : "\\u") != 0 || !v || *v != c)
        return "non-printable character not written as \\u or \\U, " + here;
      at += 2 + digits;
    }
    pos += n;
  }
  if (at != body.size())
    return "output goes on after the input";
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string q = text::Quote(in);
  FUZZ_CHECK(fuzz::IsWellFormed(q));
  if (const std::optional<std::string> d = departure(in, q)) {
    std::fprintf(stderr, "%s\nin:  %s\nout: %s\n", d->c_str(), fuzz::Show(in).c_str(),
                 fuzz::Show(q).c_str());
    FUZZ_CHECK(!d);
  }
  const std::string escaped = text::EscapeControls(in);
  FUZZ_CHECK(escaped == fuzz::ReferenceEscapeControls(in));
  FUZZ_CHECK(fuzz::IsWellFormed(escaped));
  return 0;
}
