// The block walk for every x86-64 processor: SSE2, a block in two registers.
#include "json/escapers.h"

#if defined(__x86_64__)

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "json/block_walk.h"

namespace json {
namespace {

struct sse2Lanes {
  typedef unsigned char lanes __attribute__((vector_size(16)));
  typedef signed char laneMarks __attribute__((vector_size(16)));

  [[gnu::always_inline]] static std::uint32_t mask(const laneMarks& m) {
    __m128i v;
    std::memcpy(&v, &m, sizeof v);
    return static_cast<std::uint32_t>(_mm_movemask_epi8(v));
  }
};

using sse2Walk = blocks::walk<sse2Lanes>;

}  // namespace

const escaper* sse2Escaper() {
  static const escaper kSse2{"sse2", sse2Walk::measure, sse2Walk::write};
  return &kSse2;
}

}  // namespace json

#else

namespace json {

const escaper* sse2Escaper() {
  return nullptr;
}

}  // namespace json

#endif
