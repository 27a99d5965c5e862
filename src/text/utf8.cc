#include "text/utf8.h"

namespace text {

namespace {

constexpr bool isContinuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

}  // namespace

// Well-formed UTF-8 as RFC 3629 defines it, with the rule that a malformed sequence
// yields its first byte alone, so that every other byte is looked at again.
Rune DecodeRune(std::string_view s, std::size_t pos) {
  constexpr Rune kBad{0xFFFD, 1, false};
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
  const std::size_t left = s.size() - pos;
  const unsigned char b0 = p[0];
  if (b0 < 0x80)
    return Rune{b0, 1, true};
  if (b0 < 0xC2)
    return kBad;  // a continuation byte, or the start of an overlong form
  if (b0 < 0xE0) {
    if (left < 2 || !isContinuation(p[1]))
      return kBad;
    return Rune{static_cast<char32_t>((b0 & 0x1F) << 6 | (p[1] & 0x3F)), 2, true};
  }
  if (b0 < 0xF0) {
    if (left < 3 || !isContinuation(p[1]) || !isContinuation(p[2]))
      return kBad;
    if (b0 == 0xE0 && p[1] < 0xA0)
      return kBad;  // overlong
    if (b0 == 0xED && p[1] >= 0xA0)
      return kBad;  // surrogate
    return Rune{static_cast<char32_t>((b0 & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F)), 3,
                true};
  }
  if (b0 < 0xF5) {
    if (left < 4 || !isContinuation(p[1]) || !isContinuation(p[2]) || !isContinuation(p[3])) {
      return kBad;
    }
    if (b0 == 0xF0 && p[1] < 0x90)
      return kBad;  // overlong
    if (b0 == 0xF4 && p[1] >= 0x90)
      return kBad;  // above U+10FFFF
    return Rune{static_cast<char32_t>((b0 & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 |
                                      (p[3] & 0x3F)),
                4, true};
  }
  return kBad;
}

}  // namespace text
