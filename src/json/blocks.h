// What the block walks of the escapers share: the bytes of a block sorted into how each is
// written, and the byte-by-byte look at a block that the masks cannot vouch for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace json::blocks {

// The bytes of one block that are not copied as they are, one bit a byte (byte k in bit
// k). A byte in `special` and in none of the others is ASCII with an escape.
struct marks {
  std::uint32_t special = 0;
  std::uint32_t malformed = 0;  // written as \ufffd
  std::uint32_t line = 0;       // the first byte of U+2028, written as \u2028
  std::uint32_t paragraph = 0;  // the first byte of U+2029, written as \u2029
  std::uint32_t unwritten = 0;  // the two other bytes of either, written as nothing
};

// A block by the bytes, for one whose non-ASCII bytes the masks could not vouch for.
// `window` holds the three bytes before the block (0 where the text has none), the block
// and the three bytes after it (0 past the text's end); `size` bytes of the block are text.
marks classifyBytes(const unsigned char* window, std::size_t size);

// The escape of an ASCII byte; size 0 for a byte written as it is.
struct escape {
  char bytes[6];
  std::size_t size;
};

constexpr std::array<escape, 128> makeEscapes() {
  std::array<escape, 128> table{};
  constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t b = 0; b < 0x20; ++b)
    table[b] = escape{{'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 0xF]}, 6};
  table['\b'] = escape{{'\\', 'b'}, 2};
  table['\t'] = escape{{'\\', 't'}, 2};
  table['\n'] = escape{{'\\', 'n'}, 2};
  table['\f'] = escape{{'\\', 'f'}, 2};
  table['\r'] = escape{{'\\', 'r'}, 2};
  table['"'] = escape{{'\\', '"'}, 2};
  table['\\'] = escape{{'\\', '\\'}, 2};
  table['<'] = escape{{'\\', 'u', '0', '0', '3', 'c'}, 6};
  table['>'] = escape{{'\\', 'u', '0', '0', '3', 'e'}, 6};
  table['&'] = escape{{'\\', 'u', '0', '0', '2', '6'}, 6};
  return table;
}

constexpr std::array<escape, 128> kEscapes = makeEscapes();

}  // namespace json::blocks
