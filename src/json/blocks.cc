#include "json/blocks.h"

#include "text/utf8.h"

namespace json::blocks {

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
    while (back < 3 && text::IsContinuation(*start)) {
      --start;
      ++back;
    }
    // Four bytes are readable from the start of a sequence: the window holds three after the block.
    const std::size_t length = text::SequenceSize(start, 4);
    if (length <= back) {
      m.malformed |= bit;
    } else if (start[0] == 0xE2 && start[1] == 0x80 && (start[2] == 0xA8 || start[2] == 0xA9)) {
      if (back != 0)
        m.unwritten |= bit;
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

}  // namespace json::blocks
