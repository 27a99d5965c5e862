#include "slack/json_blocks.h"

namespace slack::blocks {

namespace {

constexpr bool isContinuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// The size of the well-formed sequence that starts at p[0], or 0; four bytes are readable.
// Overlong forms, surrogates and values above U+10FFFF are not well-formed.
std::size_t sequenceAt(const unsigned char* p) {
  const unsigned char b = p[0];
  std::size_t size;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    size = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    size = 3;
    if (b == 0xE0)
      lo = 0xA0;
    else if (b == 0xED)
      hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    size = 4;
    if (b == 0xF0)
      lo = 0x90;
    else if (b == 0xF4)
      hi = 0x8F;
  } else {
    return 0;
  }
  if (p[1] < lo || p[1] > hi)
    return 0;
  for (std::size_t k = 2; k < size; ++k) {
    if (!isContinuation(p[k]))
      return 0;
  }
  return size;
}

}  // namespace

marks classifyBytes(const unsigned char* window, std::size_t size) {
  marks m;
  const unsigned char* block = window + 3;
  for (std::size_t j = 0; j < size; ++j) {
    const std::uint32_t bit = std::uint32_t{1} << j;
    const unsigned char b = block[j];
    if (b < 0x80) {
      if (kEscapes[b].size != 0)
        m.special |= bit;
      continue;
    }
    // The byte belongs to the sequence of the nearest byte at or before it that is not a
    // continuation byte, at most three back, if that sequence is well-formed and reaches it.
    std::size_t back = 0;
    const unsigned char* start = block + j;
    while (back < 3 && isContinuation(*start)) {
      --start;
      ++back;
    }
    const std::size_t length = sequenceAt(start);
    if (length <= back) {
      m.malformed |= bit;
    } else if (start[0] == 0xE2 && start[1] == 0x80 && (start[2] == 0xA8 || start[2] == 0xA9)) {
      if (back != 0)
        m.tail |= bit;
      else if (start[2] == 0xA8)
        m.line |= bit;
      else
        m.paragraph |= bit;
    } else {
      continue;
    }
    m.special |= bit;
  }
  return m;
}

}  // namespace slack::blocks
