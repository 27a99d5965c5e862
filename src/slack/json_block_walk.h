// The block walk of an escaper, compiled once for each instruction set. The file that
// includes it first defines HOOKCAST_BLOCK_TARGET (the target attribute of its functions),
// the vector types `lanes` (16 or 32 bytes) and `laneMarks` (the result of comparing
// them), and `mask`, the bit mask of a comparison. Everything here has internal linkage,
// so that no function built for one instruction set stands in for another's.
//
// The text is looked at in blocks of 32 bytes whatever they hold, so that the speed does
// not depend on where the escapes fall: GCC and Clang compile the operations on the
// vector types to the instructions of the function's target, and each class of bytes
// becomes a bit mask, one bit a byte. Whether a block's non-ASCII bytes are well-formed
// UTF-8 is decided on the masks of the block and of its two neighbours; only a block that
// they cannot vouch for (a malformed byte near it) is looked at byte by byte. Sizing walks from the
// front; writing walks from the back, so that the written bytes may go to the same buffer
// at or above the text they come from.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "slack/json_blocks.h"

#ifndef HOOKCAST_BLOCK_TARGET
#error "define HOOKCAST_BLOCK_TARGET before including json_block_walk.h"
#endif

namespace slack::blocks {
namespace {

#define HOOKCAST_BLOCK_INLINE HOOKCAST_BLOCK_TARGET inline __attribute__((always_inline))

constexpr std::size_t kLanes = sizeof(lanes);

// The classes of one block that ASCII needs, one bit a byte.
struct asciiClasses {
  std::uint32_t escape2 = 0;  // written with a two-byte escape
  std::uint32_t escape6 = 0;  // written as \u00XX
  std::uint32_t high = 0;     // above 0x7F
};

// The classes of a block with a byte above 0x7F that UTF-8 needs; in a block of ASCII
// they would all be 0.
struct utf8Classes {
  std::uint32_t continuation = 0;
  // Lead bytes by how many continuation bytes follow them: at least one, two, three.
  std::uint32_t lead = 0, lead3 = 0, lead4 = 0;
  // Bytes above 0x7F that neither lead nor continue: C0, C1, F5 to FF.
  std::uint32_t other = 0;
  // Lead bytes whose second byte has a narrower range (any of them, and each), and
  // second bytes by range.
  std::uint32_t narrow = 0, e0 = 0, ed = 0, f0 = 0, f4 = 0, below90 = 0, belowA0 = 0;
  // The bytes of U+2028 and U+2029: E2 80 A8 and E2 80 A9.
  std::uint32_t e2 = 0, x80 = 0, a8 = 0, a9 = 0;
};

constexpr utf8Classes kNoUtf8{};

// The byte values that blocks are compared with, each as a vector of it. The walks read
// them through a pointer the compiler cannot see through: it would otherwise build each
// one anew in every round of the loop, which costs more than the comparisons.
enum splat : unsigned {
  kControls,  // 0x20
  kEight,
  kSix,
  kEleven,
  kQuote,
  kBackslash,
  kLess,
  kGreater,
  kAmpersand,
  kTopTwo,  // 0xC0
  kX80,
  kTopFour,  // 0xF0
  kXE0,
  kXC2,
  kX1E,
  kFive,
  kXED,
  kXF4,
  kX90,
  kXA0,
  kXE2,
  kXA8,
  kXA9,
  kSplats
};

constexpr unsigned char kSplatValues[kSplats] = {0x20, 8,    6,    11,   '"',  '\\', '<',  '>',
                                                 '&',  0xC0, 0x80, 0xF0, 0xE0, 0xC2, 0x1E, 5,
                                                 0xED, 0xF4, 0x90, 0xA0, 0xE2, 0xA8, 0xA9};

struct splatTable {
  alignas(32) unsigned char values[kSplats][32];
};

constexpr splatTable makeSplats() {
  splatTable t{};
  for (unsigned i = 0; i < kSplats; ++i) {
    for (unsigned j = 0; j < 32; ++j)
      t.values[i][j] = kSplatValues[i];
  }
  return t;
}

constexpr splatTable kSplatTable = makeSplats();

// The table, hidden from the optimiser.
HOOKCAST_BLOCK_INLINE const splatTable* splats() {
  const splatTable* t = &kSplatTable;
  __asm__("" : "+r"(t));
  return t;
}

HOOKCAST_BLOCK_INLINE lanes vectorOf(const splatTable* t, splat which) {
  lanes v;
  std::memcpy(&v, t->values[which], sizeof v);
  return v;
}

#define HOOKCAST_SPLAT(which) vectorOf(t, which)

HOOKCAST_BLOCK_INLINE asciiClasses asciiOf(const unsigned char* p, const splatTable* t) {
  asciiClasses c;
  for (std::size_t part = 0; part < 32 / kLanes; ++part) {
    const unsigned shift = static_cast<unsigned>(part * kLanes);
    lanes b;
    std::memcpy(&b, p + shift, sizeof b);
    const laneMarks control = b < HOOKCAST_SPLAT(kControls);
    // \b \t \n \f \r are 8 to 13 but for 11 (\v).
    const laneMarks shortControl =
        ((b - HOOKCAST_SPLAT(kEight)) < HOOKCAST_SPLAT(kSix)) & (b != HOOKCAST_SPLAT(kEleven));
    const laneMarks two =
        shortControl | (b == HOOKCAST_SPLAT(kQuote)) | (b == HOOKCAST_SPLAT(kBackslash));
    const laneMarks six = (control & ~shortControl) | (b == HOOKCAST_SPLAT(kLess)) |
                          (b == HOOKCAST_SPLAT(kGreater)) | (b == HOOKCAST_SPLAT(kAmpersand));
    c.escape2 |= mask(two) << shift;
    c.escape6 |= mask(six) << shift;
    // A comparison's mask takes the top bit of each byte: those of the bytes themselves.
    laneMarks top;
    std::memcpy(&top, &b, sizeof top);
    c.high |= mask(top) << shift;
  }
  return c;
}

HOOKCAST_BLOCK_INLINE utf8Classes utf8Of(const unsigned char* p, const splatTable* t) {
  utf8Classes c;
  for (std::size_t part = 0; part < 32 / kLanes; ++part) {
    const unsigned shift = static_cast<unsigned>(part * kLanes);
    lanes b;
    std::memcpy(&b, p + shift, sizeof b);
    const laneMarks continuation = (b & HOOKCAST_SPLAT(kTopTwo)) == HOOKCAST_SPLAT(kX80);
    const laneMarks lead3 = (b & HOOKCAST_SPLAT(kTopFour)) == HOOKCAST_SPLAT(kXE0);
    const laneMarks lead4 = (b - HOOKCAST_SPLAT(kTopFour)) < HOOKCAST_SPLAT(kFive);
    const laneMarks lead = ((b - HOOKCAST_SPLAT(kXC2)) < HOOKCAST_SPLAT(kX1E)) | lead3 | lead4;
    c.continuation |= mask(continuation) << shift;
    c.lead |= mask(lead) << shift;
    c.lead3 |= mask(lead3 | lead4) << shift;
    c.lead4 |= mask(lead4) << shift;
    laneMarks top;
    std::memcpy(&top, &b, sizeof top);
    c.other |= (mask(top) & ~mask(continuation | lead)) << shift;
    c.e0 |= mask(b == HOOKCAST_SPLAT(kXE0)) << shift;
    c.ed |= mask(b == HOOKCAST_SPLAT(kXED)) << shift;
    c.f0 |= mask(b == HOOKCAST_SPLAT(kTopFour)) << shift;
    c.f4 |= mask(b == HOOKCAST_SPLAT(kXF4)) << shift;
    c.below90 |= mask(continuation & (b < HOOKCAST_SPLAT(kX90))) << shift;
    c.belowA0 |= mask(continuation & (b < HOOKCAST_SPLAT(kXA0))) << shift;
    c.e2 |= mask(b == HOOKCAST_SPLAT(kXE2)) << shift;
    c.x80 |= mask(b == HOOKCAST_SPLAT(kX80)) << shift;
    c.a8 |= mask(b == HOOKCAST_SPLAT(kXA8)) << shift;
    c.a9 |= mask(b == HOOKCAST_SPLAT(kXA9)) << shift;
  }
  c.narrow = c.e0 | c.ed | c.f0 | c.f4;
  return c;
}

#undef HOOKCAST_SPLAT

// The block at `at` of a text of n bytes; the last one is padded with bytes that are 0 and
// escape nothing.
HOOKCAST_BLOCK_INLINE asciiClasses asciiAt(const unsigned char* p, std::size_t n, std::size_t at,
                                           const splatTable* t) {
  if (n - at >= 32)
    return asciiOf(p + at, t);
  unsigned char padded[32] = {};
  std::memcpy(padded, p + at, n - at);
  asciiClasses c = asciiOf(padded, t);
  const std::uint32_t valid = (std::uint32_t{1} << (n - at)) - 1;
  c.escape2 &= valid;
  c.escape6 &= valid;
  return c;
}

HOOKCAST_BLOCK_INLINE utf8Classes utf8At(const unsigned char* p, std::size_t n, std::size_t at,
                                         const splatTable* t) {
  if (n - at >= 32)
    return utf8Of(p + at, t);
  unsigned char padded[32] = {};
  std::memcpy(padded, p + at, n - at);
  return utf8Of(padded, t);
}

// Where the bytes of block `cur` break the rules of UTF-8, one bit a byte, with `prev`
// the block before it: a continuation byte that no lead byte asks for, a lead byte without
// the continuation bytes it asks for, a byte that is neither, a second byte out of its
// lead's range. A fault shows at a byte of the sequence, at most three after its start.
HOOKCAST_BLOCK_INLINE std::uint32_t faultsOf(const utf8Classes& prev, const utf8Classes& cur) {
  const std::uint32_t wanted = (cur.lead << 1 | prev.lead >> 31) |
                               (cur.lead3 << 2 | prev.lead3 >> 30) |
                               (cur.lead4 << 3 | prev.lead4 >> 29);
  std::uint32_t fault = (cur.continuation ^ wanted) | cur.other;
  if ((prev.narrow >> 31 | cur.narrow) != 0) {
    fault |= ((cur.e0 << 1 | prev.e0 >> 31) & cur.belowA0) |
             ((cur.ed << 1 | prev.ed >> 31) & cur.continuation & ~cur.belowA0) |
             ((cur.f0 << 1 | prev.f0 >> 31) & cur.below90) |
             ((cur.f4 << 1 | prev.f4 >> 31) & cur.continuation & ~cur.below90);
  }
  return fault;
}

// The first bytes of the separators (E2 80 A8, E2 80 A9) that start in block `cur`, with
// `next` the block after it.
HOOKCAST_BLOCK_INLINE std::uint32_t linesOf(const utf8Classes& cur, const utf8Classes& next) {
  return cur.e2 & (cur.x80 >> 1 | next.x80 << 31) & (cur.a8 >> 2 | next.a8 << 30);
}

HOOKCAST_BLOCK_INLINE std::uint32_t paragraphsOf(const utf8Classes& cur, const utf8Classes& next) {
  return cur.e2 & (cur.x80 >> 1 | next.x80 << 31) & (cur.a9 >> 2 | next.a9 << 30);
}

// The non-ASCII marks of the block of `size` bytes at `at`, which has a byte above 0x7F,
// between `prev` and `next` (no bytes where the text has no block). `faults` are those
// from three bytes before the block to three after it, in bits 0 to 37: when there are
// none, every byte of the block is in a well-formed sequence, as each starts at most three
// bytes before its byte and ends at most three after. `nextHead` holds the first three
// bytes of the block after, as they were before anything was written over them; the bytes
// before the block are read from the text.
HOOKCAST_BLOCK_INLINE marks utf8Marks(const utf8Classes& prev, const utf8Classes& cur,
                                      const utf8Classes& next, std::uint64_t faults,
                                      const unsigned char* nextHead, const unsigned char* p,
                                      std::size_t at, std::size_t size) {
  if (faults != 0) {
    unsigned char window[38] = {};
    if (at >= 3)
      std::memcpy(window, p + at - 3, 3);
    std::memcpy(window + 3, p + at, size);
    std::memcpy(window + 35, nextHead, 3);
    return classifyBytes(window, size);
  }
  marks m;
  // A separator with a byte in the block starts in it or in the two bytes before it.
  if ((prev.e2 >> 30 | cur.e2) != 0) {
    m.line = linesOf(cur, next);
    m.paragraph = paragraphsOf(cur, next);
    const std::uint32_t here = m.line | m.paragraph;
    const std::uint32_t before = linesOf(prev, cur) | paragraphsOf(prev, cur);
    m.tail = here << 1 | here << 2 | before >> 31 | before >> 30;
    m.special = m.line | m.paragraph | m.tail;
  }
  return m;
}

// Faults from three bytes before a block to three after it, out of those of the three
// blocks.
HOOKCAST_BLOCK_INLINE std::uint64_t faultsAround(std::uint32_t before, std::uint32_t at,
                                                 std::uint32_t after) {
  return before >> 29 | std::uint64_t{at} << 3 | std::uint64_t{after & 7} << 35;
}

// The first three bytes of the block at `at`, 0 past the text's end.
HOOKCAST_BLOCK_INLINE void headAt(const unsigned char* p, std::size_t n, std::size_t at,
                                  unsigned char* head) {
  head[0] = at < n ? p[at] : 0;
  head[1] = at + 1 < n ? p[at + 1] : 0;
  head[2] = at + 2 < n ? p[at + 2] : 0;
}

// Copies a run that may overlap where it goes, as memmove does; a short one without the
// call, each piece loaded before any is stored.
HOOKCAST_BLOCK_INLINE void moveRun(char* to, const unsigned char* from, std::size_t size) {
  if (size >= 16 && size <= 32) {
    unsigned char head[16];
    unsigned char tail[16];
    std::memcpy(head, from, 16);
    std::memcpy(tail, from + size - 16, 16);
    std::memcpy(to, head, 16);
    std::memcpy(to + size - 16, tail, 16);
  } else if (size >= 8 && size < 16) {
    unsigned char head[8];
    unsigned char tail[8];
    std::memcpy(head, from, 8);
    std::memcpy(tail, from + size - 8, 8);
    std::memcpy(to, head, 8);
    std::memcpy(to + size - 8, tail, 8);
  } else {
    std::memmove(to, from, size);
  }
}

HOOKCAST_BLOCK_INLINE std::uint32_t popcount32(std::uint32_t x) {
  return static_cast<std::uint32_t>(__builtin_popcount(x));
}

// The UTF-8 classes of a block are worked out only for a block with a byte above 0x7F,
// once each, and kept while the blocks next to it need them.
HOOKCAST_BLOCK_TARGET std::size_t measureBlocks(std::string_view s, bool* plain) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  *plain = true;
  if (n == 0)
    return 0;
  const splatTable* t = splats();
  std::size_t extra = 0;
  std::size_t fewer = 0;
  std::uint32_t notPlain = 0;
  asciiClasses prev;
  asciiClasses cur = asciiAt(p, n, 0, t);
  // The UTF-8 classes of the block before, this one and the one after, each filled where
  // its block has a byte above 0x7F; they move round rather than being copied.
  utf8Classes ring[3];
  utf8Classes* prevUtf8 = &ring[0];
  utf8Classes* curUtf8 = &ring[1];
  utf8Classes* nextUtf8 = &ring[2];
  if (cur.high != 0)
    *curUtf8 = utf8At(p, n, 0, t);
  // The faults of the block before, this one and the one after.
  std::uint32_t prevFaults = 0;
  std::uint32_t curFaults = cur.high != 0 ? faultsOf(kNoUtf8, *curUtf8) : 0;
  for (std::size_t at = 0; at < n; at += 32) {
    __builtin_prefetch(p + at + 1024);
    const std::size_t nextAt = at + 32;
    const asciiClasses next = nextAt < n ? asciiAt(p, n, nextAt, t) : asciiClasses{};
    extra += popcount32(cur.escape2) + 5 * popcount32(cur.escape6);
    std::uint32_t nextFaults = 0;
    if ((cur.high | next.high) != 0) {
      if (next.high != 0)
        *nextUtf8 = utf8At(p, n, nextAt, t);
      const utf8Classes& here = cur.high != 0 ? *curUtf8 : kNoUtf8;
      const utf8Classes& after = next.high != 0 ? *nextUtf8 : kNoUtf8;
      nextFaults = faultsOf(here, after);
      if (cur.high != 0) {
        unsigned char head[3];
        headAt(p, n, nextAt, head);
        const marks m = utf8Marks(prev.high != 0 ? *prevUtf8 : kNoUtf8, here, after,
                                  faultsAround(prevFaults, curFaults, nextFaults), head, p, at,
                                  n - at < 32 ? n - at : 32);
        extra += 5 * popcount32(m.malformed | m.line | m.paragraph);
        fewer += popcount32(m.tail);
        notPlain |= m.malformed | m.line | m.paragraph;
      }
    }
    utf8Classes* const spare = prevUtf8;
    prevUtf8 = curUtf8;
    curUtf8 = nextUtf8;
    nextUtf8 = spare;
    prevFaults = curFaults;
    curFaults = nextFaults;
    prev = cur;
    cur = next;
  }
  *plain = notPlain == 0;
  return n + extra - fewer;
}

HOOKCAST_BLOCK_TARGET void writeBlocks(char* end, std::string_view s, bool plain) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  if (n == 0)
    return;
  const splatTable* t = splats();
  char* out = end;
  // The text's bytes from `copied` up are written; those from the last special byte up to
  // `copied` are a run still to be copied as it is, which an escape ends, across blocks.
  std::size_t copied = n;
  std::size_t at = (n - 1) / 32 * 32;
  asciiClasses next;
  asciiClasses cur = asciiAt(p, n, at, t);
  utf8Classes ring[3];
  utf8Classes* prevUtf8 = &ring[0];
  utf8Classes* curUtf8 = &ring[1];
  utf8Classes* nextUtf8 = &ring[2];
  if (cur.high != 0)
    *curUtf8 = utf8At(p, n, at, t);
  // The first three bytes of the block after, read before anything was written over them.
  unsigned char nextHead[3] = {};
  // Past the text's end there is no byte, which a lead at its very end may ask for.
  std::uint32_t nextFaults = cur.high != 0 ? faultsOf(*curUtf8, kNoUtf8) : 0;
  for (;; at -= 32) {
    __builtin_prefetch(p + at - (at < 1024 ? at : 1024));
    const asciiClasses prev = at != 0 ? asciiOf(p + at - 32, t) : asciiClasses{};
    marks m;
    std::uint32_t curFaults = 0;
    // Text known to be plain UTF-8 needs only its ASCII escapes.
    if (!plain && (cur.high | prev.high) != 0) {
      if (prev.high != 0)
        *prevUtf8 = utf8Of(p + at - 32, t);
      const utf8Classes& before = prev.high != 0 ? *prevUtf8 : kNoUtf8;
      curFaults = faultsOf(before, cur.high != 0 ? *curUtf8 : kNoUtf8);
      if (cur.high != 0) {
        // The last three bytes of the block before depend on that block alone.
        const std::uint32_t prevFaults = prev.high != 0 ? faultsOf(kNoUtf8, before) : 0;
        m = utf8Marks(before, *curUtf8, next.high != 0 ? *nextUtf8 : kNoUtf8,
                      faultsAround(prevFaults, curFaults, nextFaults), nextHead, p, at,
                      n - at < 32 ? n - at : 32);
      }
    }
    m.special |= cur.escape2 | cur.escape6;
    if (!plain)
      headAt(p, n, at, nextHead);
    for (std::uint32_t special = m.special; special != 0;) {
      const unsigned k = 31 - static_cast<unsigned>(__builtin_clz(special));
      const std::uint32_t bit = std::uint32_t{1} << k;
      special ^= bit;
      const std::size_t pos = at + k;
      const std::size_t run = copied - (pos + 1);
      out -= run;
      moveRun(out, p + pos + 1, run);
      copied = pos;
      if ((m.tail & bit) != 0)
        continue;
      const char* bytes;
      if ((m.line & bit) != 0) {
        bytes = "\\u2028";
      } else if ((m.paragraph & bit) != 0) {
        bytes = "\\u2029";
      } else if ((m.malformed & bit) != 0) {
        bytes = "\\ufffd";
      } else if (kEscapes[p[pos]].size == 2) {
        out -= 2;
        std::memcpy(out, kEscapes[p[pos]].bytes, 2);
        continue;
      } else {
        bytes = kEscapes[p[pos]].bytes;
      }
      out -= 6;
      std::memcpy(out, bytes, 6);
    }
    if (at == 0)
      break;
    utf8Classes* const spare = nextUtf8;
    nextUtf8 = curUtf8;
    curUtf8 = prevUtf8;
    prevUtf8 = spare;
    nextFaults = curFaults;
    next = cur;
    cur = prev;
  }
  std::memmove(out - copied, p, copied);
}

#undef HOOKCAST_BLOCK_INLINE

}  // namespace
}  // namespace slack::blocks
