// The block walk for any processor: the compiler's generic vectors, and the bit mask of a
// comparison gathered with a multiplication, as no portable instruction does it.
#include <bit>
#include <cstdint>
#include <cstring>

#include "json/block_walk.h"
#include "json/escapers.h"

namespace json {
namespace {

struct portableLanes {
  typedef unsigned char lanes __attribute__((vector_size(16)));
  typedef signed char laneMarks __attribute__((vector_size(16)));

  [[gnu::always_inline]] static std::uint32_t mask(const laneMarks& m) {
    std::uint64_t words[2];
    std::memcpy(words, &m, sizeof words);
    std::uint32_t bits = 0;
    for (int i = 0; i < 2; ++i) {
      std::uint64_t w = words[i];
      if constexpr (std::endian::native == std::endian::big)
        w = __builtin_bswap64(w);
      // The top bit of byte j lands in bit 56 + j; no two products overlap.
      const std::uint64_t gathered = (w & 0x8080808080808080u) * 0x0002040810204081u;
      bits |= static_cast<std::uint32_t>(gathered >> 56) << (8 * i);
    }
    return bits;
  }
};

using portableWalk = blocks::walk<portableLanes>;

}  // namespace

const escaper& portableEscaper() {
  static const escaper kPortable{"portable", portableWalk::measure, portableWalk::write};
  return kPortable;
}

}  // namespace json
