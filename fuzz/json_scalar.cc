// The escaping walk one run of plain bytes at a time: the reference that the fuzzer, the
// tests and the benchmark hold the block walks to, kept simple enough to be checked by
// reading.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "json_scalar.h"

#include "json/blocks.h"

namespace fuzz {

namespace {

using json::blocks::kEscapes;

constexpr std::string_view kReplacement = "\\ufffd";

// Four bytes as one number, the first byte lowest, whatever the machine's byte order.
inline std::uint32_t load32(const unsigned char* p) {
  std::uint32_t x;
  std::memcpy(&x, p, sizeof x);
  if constexpr (std::endian::native == std::endian::big)
    x = __builtin_bswap32(x);
  return x;
}

// How each byte starts a sequence: its size in the low byte (0 when it cannot start one),
// then the lowest and the highest second byte, a range that leaves out overlong forms,
// surrogates and values above U+10FFFF.
constexpr std::array<std::uint32_t, 256> makeLeads() {
  auto lead = [](std::uint32_t size, std::uint32_t lo, std::uint32_t hi) {
    return size | lo << 8 | hi << 16;
  };
  std::array<std::uint32_t, 256> table{};
  for (std::size_t b = 0xC2; b < 0xE0; ++b)
    table[b] = lead(2, 0x80, 0xBF);
  for (std::size_t b = 0xE0; b < 0xF0; ++b)
    table[b] = lead(3, 0x80, 0xBF);
  for (std::size_t b = 0xF0; b < 0xF5; ++b)
    table[b] = lead(4, 0x80, 0xBF);
  table[0xE0] = lead(3, 0xA0, 0xBF);
  table[0xED] = lead(3, 0x80, 0x9F);
  table[0xF0] = lead(4, 0x90, 0xBF);
  table[0xF4] = lead(4, 0x80, 0x8F);
  return table;
}

constexpr std::array<std::uint32_t, 256> kLeads = makeLeads();

// For each sequence size, the bits of the third and fourth bytes that mark them as
// continuation bytes (the second byte is checked against its range).
constexpr std::uint32_t kContinuationMask[5] = {0, 0, 0, 0x00C00000, 0xC0C00000};
constexpr std::uint32_t kContinuationBits[5] = {0, 0, 0, 0x00800000, 0x80800000};

// The size of the well-formed sequence that starts at the non-ASCII byte p[0], or 0 when
// it is malformed or is U+2028 or U+2029, which are escaped.
inline std::size_t plainSequence(const unsigned char* p, std::size_t left) {
  const std::uint32_t lead = kLeads[p[0]];
  if (lead == 0)
    return 0;
  const std::uint32_t size = lead & 0xFF;
  std::uint32_t w;
  if (left >= 4) {
    w = load32(p);
  } else {
    if (left < size)
      return 0;
    unsigned char b[4] = {};
    std::memcpy(b, p, left);
    w = load32(b);
  }
  const std::uint32_t second = w >> 8 & 0xFF;
  const std::uint32_t lo = lead >> 8 & 0xFF;
  const std::uint32_t hi = lead >> 16;
  const bool ok = second - lo <= hi - lo &&
                  (w & kContinuationMask[size]) == kContinuationBits[size] &&
                  (w & 0x00FEFFFF) != 0x00A880E2;  // E2 80 A8 and E2 80 A9
  return ok ? size : 0;
}

// Sixteen bytes looked at together: GCC and Clang compile the operations on this type to
// vector instructions where the machine has them.
typedef unsigned char Bytes16 __attribute__((vector_size(16)));

// The position of the first of 16 bytes that is not ASCII written as it is, 16 if none.
inline std::size_t firstSpecial16(const unsigned char* p) {
  Bytes16 v;
  std::memcpy(&v, p, sizeof v);
  const auto special =
      (v < 0x20) | (v >= 0x80) | (v == '"') | (v == '\\') | (v == '<') | (v == '>') | (v == '&');
  std::uint64_t half[2];
  std::memcpy(half, &special, sizeof half);
  if ((half[0] | half[1]) == 0)
    return 16;
  if constexpr (std::endian::native == std::endian::big) {
    half[0] = __builtin_bswap64(half[0]);
    half[1] = __builtin_bswap64(half[1]);
  }
  // Each byte of the comparison is 0xFF or 0; the first marked byte is the lowest.
  const int bit = half[0] != 0 ? std::countr_zero(half[0]) : 64 + std::countr_zero(half[1]);
  return static_cast<std::size_t>(bit) / 8;
}

// Where the run of bytes from `pos` that is copied unchanged ends.
inline std::size_t plainEnd(const unsigned char* p, std::size_t pos, std::size_t n) {
  for (;;) {
    for (;;) {
      if (n - pos < 16) {
        while (pos < n && p[pos] < 0x80 && kEscapes[p[pos]].size == 0)
          ++pos;
        break;
      }
      const std::size_t at = firstSpecial16(p + pos);
      pos += at;
      if (at < 16)
        break;
    }
    if (pos == n || p[pos] < 0x80)
      return pos;
    // Text in a non-Latin script is mostly multibyte: stay here until the next ASCII byte.
    do {
      const std::size_t size = plainSequence(p + pos, n - pos);
      if (size == 0)
        return pos;
      pos += size;
    } while (pos < n && p[pos] >= 0x80);
  }
}

// Walks `s` as the body of a JSON string, handing the sink runs to copy unchanged and
// the escapes between them. Sizing and writing share this walk, so that the size worked
// out first is exactly what is written.
template <typename Sink>
void walkString(std::string_view s, Sink& sink) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t pos = 0;
  while (pos < n) {
    const std::size_t end = plainEnd(p, pos, n);
    if (end > pos)
      sink.raw(s.substr(pos, end - pos));
    if (end == n)
      break;
    const unsigned char b = p[end];
    if (b < 0x80) {
      sink.raw(std::string_view(kEscapes[b].bytes, kEscapes[b].size));
      pos = end + 1;
    } else if (n - end >= 3 && b == 0xE2 && p[end + 1] == 0x80 &&
               (p[end + 2] == 0xA8 || p[end + 2] == 0xA9)) {
      sink.raw(p[end + 2] == 0xA8 ? "\\u2028" : "\\u2029");
      pos = end + 3;
    } else {
      sink.raw(kReplacement);
      pos = end + 1;
    }
  }
}

struct measureSink {
  std::size_t size = 0;
  void raw(std::string_view s) { size += s.size(); }
};

struct writeSink {
  char* out;
  void raw(std::string_view s) {
    std::memcpy(out, s.data(), s.size());
    out += s.size();
  }
};

std::size_t measureString(std::string_view s) {
  measureSink sink;
  walkString(s, sink);
  return sink.size;
}

std::size_t measure(std::string_view s, bool* plain) {
  *plain = false;
  return measureString(s);
}

void write(char* end, std::string_view s, bool) {
  writeSink sink{end - measureString(s)};
  walkString(s, sink);
}

constexpr json::escaper kScalar{"scalar", measure, write};

}  // namespace

const json::escaper& ScalarEscaper() {
  return kScalar;
}

}  // namespace fuzz
