// The block walk for every x86-64 processor: SSE2, a block in two registers.
#include "slack/json_escape.h"

#if defined(__x86_64__)

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "slack/json_blocks.h"

#define HOOKCAST_BLOCK_TARGET

namespace slack::blocks {
namespace {

typedef unsigned char lanes __attribute__((vector_size(16)));
typedef signed char laneMarks __attribute__((vector_size(16)));

inline std::uint32_t mask(const laneMarks& m) {
  __m128i v;
  std::memcpy(&v, &m, sizeof v);
  return static_cast<std::uint32_t>(_mm_movemask_epi8(v));
}

}  // namespace
}  // namespace slack::blocks

#include "slack/json_block_walk.h"

namespace slack {

const escaper* sse2Escaper() {
  static const escaper kSse2{"sse2", blocks::measureBlocks, blocks::writeBlocks};
  return &kSse2;
}

}  // namespace slack

#else

namespace slack {

const escaper* sse2Escaper() {
  return nullptr;
}

}  // namespace slack

#endif
