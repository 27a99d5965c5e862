/*
 * Collects the escapers this processor can run once, on first use; the last one collected is the
 * one chosen.
 */
#include "json/escapers.h"

#include <array>

namespace json {

namespace {

struct available {
  std::array<const escaper*, 3> list{};
  std::size_t size = 0;

  available() {
    // Null entries are skipped; the portable one is a reference, so the list is never empty.
    for (const escaper* e : {&portableEscaper(), sse2Escaper(), avx2Escaper()}) {
      if (e != nullptr)
        list[size++] = e;
    }
  }
};

const available& escapers() {
  static const available a;
  return a;
}

}  // namespace

std::span<const escaper* const> BlockEscapers() {
  const available& a = escapers();
  return {a.list.data(), a.size};
}

const escaper& ChosenEscaper() {
  static const escaper& chosen = *BlockEscapers().back();
  return chosen;
}

}  // namespace json
