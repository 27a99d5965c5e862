#include "text/utf8.h"

namespace text {

// Well-formed UTF-8 as RFC 3629 defines it, with the rule that a malformed sequence
// yields its first byte alone, so that every other byte is looked at again.
Rune DecodeRune(std::string_view s, std::size_t pos) {
  constexpr Rune kBad{0xFFFD, 1, false};
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
  const unsigned char b0 = p[0];
  if (b0 < 0x80)
    return Rune{b0, 1, true};
  const std::size_t size = SequenceSize(p, s.size() - pos);
  if (size == 0)
    return kBad;
  // The lead byte's own bits, then six from each continuation byte.
  constexpr unsigned char kLeadBits[5] = {0, 0, 0x1F, 0x0F, 0x07};
  char32_t code = b0 & kLeadBits[size];
  for (std::size_t k = 1; k < size; ++k)
    code = code << 6 | (p[k] & 0x3F);
  return Rune{code, size, true};
}

}  // namespace text
