// Decoding of UTF-8 byte strings that may be malformed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace text {

// How a byte starts a well-formed UTF-8 sequence: its size (0 when it starts none, ASCII
// included) and the range of the second byte, which leaves out overlong forms, encoded
// surrogates and values above U+10FFFF. The later bytes are continuation bytes.
struct LeadByte {
  std::uint8_t size;
  std::uint8_t lo;
  std::uint8_t hi;
};

constexpr std::array<LeadByte, 256> MakeLeadBytes() {
  std::array<LeadByte, 256> table{};
  for (std::size_t b = 0xC2; b < 0xE0; ++b)
    table[b] = LeadByte{2, 0x80, 0xBF};
  for (std::size_t b = 0xE0; b < 0xF0; ++b)
    table[b] = LeadByte{3, 0x80, 0xBF};
  for (std::size_t b = 0xF0; b < 0xF5; ++b)
    table[b] = LeadByte{4, 0x80, 0xBF};
  table[0xE0] = LeadByte{3, 0xA0, 0xBF};
  table[0xED] = LeadByte{3, 0x80, 0x9F};
  table[0xF0] = LeadByte{4, 0x90, 0xBF};
  table[0xF4] = LeadByte{4, 0x80, 0x8F};
  return table;
}

inline constexpr std::array<LeadByte, 256> kLeadBytes = MakeLeadBytes();

constexpr bool IsContinuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// The size of the well-formed sequence that starts at p[0], a byte above 0x7F, or 0;
// `left` bytes are readable from p.
constexpr std::size_t SequenceSize(const unsigned char* p, std::size_t left) {
  const LeadByte lead = kLeadBytes[p[0]];
  if (lead.size == 0 || left < lead.size || p[1] < lead.lo || p[1] > lead.hi)
    return 0;
  for (std::size_t k = 2; k < lead.size; ++k) {
    if (!IsContinuation(p[k]))
      return 0;
  }
  return lead.size;
}

// One step of decoding: a character, or one byte that is not part of well-formed UTF-8.
struct Rune {
  char32_t code;     // the character; U+FFFD for a malformed byte
  std::size_t size;  // bytes taken: 1 to 4
  bool valid;        // false for a byte outside well-formed UTF-8 (then size is 1)
};

// Decodes the sequence that starts at s[pos] (pos < s.size()). Overlong forms, encoded
// surrogates, values above U+10FFFF and truncated sequences are malformed: only their
// first byte is taken.
Rune DecodeRune(std::string_view s, std::size_t pos);

}  // namespace text
