// The block walk for processors with AVX2: a block in one register.
#include "slack/json_escape.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "slack/json_blocks.h"

#define HOOKCAST_BLOCK_TARGET __attribute__((target("avx2,bmi,bmi2,popcnt")))

namespace slack::blocks {
namespace {

// Unsigned lanes make the walk's range tests wrap: for byte 5, 5 - 8 is 253, which is not below 6.
typedef unsigned char lanes __attribute__((vector_size(32)));
typedef signed char laneMarks __attribute__((vector_size(32)));

// Bit i is the top bit of lane i, so marks in lanes 0 and 3 alone give 9.
HOOKCAST_BLOCK_TARGET inline std::uint32_t mask(const laneMarks& m) {
  __m256i v;
  std::memcpy(&v, &m, sizeof v);
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
}

}  // namespace
}  // namespace slack::blocks

#include "slack/json_block_walk.h"

namespace slack {

const escaper* avx2Escaper() {
  static const escaper kAvx2{"avx2", blocks::measureBlocks, blocks::writeBlocks};
  __builtin_cpu_init();
  // All four are checked, as the target attribute lets the compiler use any of them throughout the
  // walk.
  const bool usable = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                      __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  return usable ? &kAvx2 : nullptr;
}

}  // namespace slack

#else

namespace slack {

const escaper* avx2Escaper() {
  return nullptr;
}

}  // namespace slack

#endif
