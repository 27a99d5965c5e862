// The ways of escaping the body of a JSON string that the JSON writer chooses from: one per
// instruction set, each walking the text in blocks of 32 bytes.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace json {

struct escaper {
  const char* name;
  // The size of `s` written as the body of a JSON string, without the quotes. `plain`
  // tells whether every byte above 0x7F is written as it is (well-formed UTF-8, no U+2028
  // or U+2029), which spares the writer the look at them when it is told.
  std::size_t (*measure)(std::string_view s, bool* plain);
  // Writes `s` escaped, the `measure(s)` bytes that end at `end`; `plain` as measure found
  // it, or false. The block walks write from the back, so `s` may lie in the same buffer as
  // long as it does not start after the written bytes do.
  void (*write)(char* end, std::string_view s, bool plain);
};

// The escapers this processor can run, the widest instruction set last.
std::span<const escaper* const> BlockEscapers();

// The escaper the writer uses: the widest that this processor can run, picked once.
const escaper& ChosenEscaper();

// Each instruction set's block walk; nullptr where this processor cannot run it.
const escaper& portableEscaper();
const escaper* sse2Escaper();
const escaper* avx2Escaper();

}  // namespace json
