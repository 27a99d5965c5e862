// The block walk for processors with AVX2: a block in one register.
#include "json/escapers.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstdint>
#include <cstring>

// Everything defined from here to the end of the region is compiled for AVX2, the walk's
// template and its instantiation too; the check below of what the processor runs is not.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2,popcnt")
#endif

#include "json/block_walk.h"

namespace json {
namespace {

struct avx2Lanes {
  typedef unsigned char lanes __attribute__((vector_size(32)));
  typedef signed char laneMarks __attribute__((vector_size(32)));

  [[gnu::always_inline]] static std::uint32_t mask(const laneMarks& m) {
    __m256i v;
    std::memcpy(&v, &m, sizeof v);
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
  }
};

using avx2Walk = blocks::walk<avx2Lanes>;

constexpr escaper kAvx2{"avx2", avx2Walk::measure, avx2Walk::write};

}  // namespace
}  // namespace json

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace json {

const escaper* avx2Escaper() {
  __builtin_cpu_init();
  const bool usable = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                      __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  return usable ? &kAvx2 : nullptr;
}

}  // namespace json

#else

namespace json {

const escaper* avx2Escaper() {
  return nullptr;
}

}  // namespace json

#endif
