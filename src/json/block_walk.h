// The block walk of the escapers, written once as a template over the lanes of one
// instruction set: `L` gives the vector types `lanes` (16 or 32 bytes) and `laneMarks`
// (the result of comparing them) and `mask`, the bit mask of a comparison. Each file that
// instantiates it includes it in a translation unit of its own, compiled for its
// instruction set (avx2.cc in a target region), and everything here has internal linkage,
// so that no function built for one instruction set stands in for another's.
//
// The text is looked at in blocks of 32 bytes whatever they hold, so that the speed does
// not depend on where the escapes fall: GCC and Clang compile the operations on the
// vector types to the instructions of the function's target, and each class of bytes
// becomes a bit mask, one bit a byte. Each byte is also compared with the three before it
// (loaded at offsets -1, -2 and -3), which tells where the rules of UTF-8 are broken;
// a block with no fault from three bytes before it to three after it holds only
// well-formed sequences, and only a block near a fault is looked at byte by byte. Sizing
// walks from the front; writing walks from the back, so that the written bytes may go to
// the same buffer at or above the text they come from.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "json/blocks.h"

namespace json::blocks {
namespace {

// What a block holds, one bit a byte.
struct blockInfo {
  std::uint32_t escape2 = 0;  // ASCII written with a two-byte escape
  std::uint32_t escape6 = 0;  // ASCII written as \u00XX
  std::uint32_t high = 0;     // above 0x7F
  // Where the rules of UTF-8 are broken: a continuation byte that no lead byte before it
  // asks for, a lead byte's missing continuation byte (at the place where it should be),
  // a byte that can be in no sequence (C0, C1, F5 to FF), a second byte out of its lead's
  // range. A fault shows at most three bytes after the start of its sequence.
  std::uint32_t faults = 0;
  // The last bytes of E2 80 A8 (U+2028) and of E2 80 A9 (U+2029).
  std::uint32_t lineEnds = 0;
  std::uint32_t paragraphEnds = 0;
};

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
  kXE0,
  kXF0,
  kXF5,
  kXFE,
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
                                                 '&',  0xC0, 0x80, 0xE0, 0xF0, 0xF5, 0xFE, 0xED,
                                                 0xF4, 0x90, 0xA0, 0xE2, 0xA8, 0xA9};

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
[[gnu::always_inline]] inline const splatTable* splats() {
  const splatTable* t = &kSplatTable;
  __asm__("" : "+r"(t));
  return t;
}

// How much of a block is looked at: its ASCII escapes alone, or its UTF-8 too, with the
// top bits of the three bytes before it known (the block before was looked at) or read.
enum class depth { kAscii, kUtf8, kUtf8ReadBefore };

// The first three bytes of the block at `at`, 0 past the text's end.
[[gnu::always_inline]] inline void headAt(const unsigned char* p, std::size_t n, std::size_t at,
                                          unsigned char* head) {
  for (std::size_t i = 0; i < 3; ++i)
    head[i] = at + i < n ? p[at + i] : 0;
}

// The marks of the block of `size` bytes at `at`, between `prev` and `next` (empty where
// the text has no block). `nextHead` holds the first three bytes of the block after, as
// they were before anything was written over them; the bytes before the block are read
// from the text.
[[gnu::always_inline]] inline marks marksOf(const blockInfo& prev, const blockInfo& cur,
                                            const blockInfo& next, const unsigned char* nextHead,
                                            const unsigned char* p, std::size_t at,
                                            std::size_t size) {
  marks m;
  m.special = cur.escape2 | cur.escape6;
  // ASCII bytes are written the same wherever they are.
  if (cur.high == 0)
    return m;
  // A byte belongs to a sequence that starts at most three bytes before it and ends at
  // most three after: without a fault from three bytes before the block to three after
  // it, every byte of the block is in a well-formed one.
  if ((prev.faults >> 29 | cur.faults | (next.faults & 7)) != 0) {
    unsigned char window[38] = {};
    if (at >= 3)
      std::memcpy(window, p + at - 3, 3);
    std::memcpy(window + 3, p + at, size);
    std::memcpy(window + 35, nextHead, 3);
    return classifyBytes(window, size);
  }
  const std::uint32_t ends = cur.lineEnds | cur.paragraphEnds;
  if ((ends | next.lineEnds | next.paragraphEnds) != 0) {
    const std::uint32_t nextEnds = next.lineEnds | next.paragraphEnds;
    m.line = cur.lineEnds >> 2 | next.lineEnds << 30;
    m.paragraph = cur.paragraphEnds >> 2 | next.paragraphEnds << 30;
    m.unwritten = ends | ends >> 1 | nextEnds << 31;
    m.special |= m.line | m.paragraph | m.unwritten;
  }
  return m;
}

// Copies a run of N to 2N bytes that may overlap where it goes: its first and its last N
// bytes, both loaded before either is stored.
template <std::size_t N>
[[gnu::always_inline]] inline void moveEnds(char* to, const unsigned char* from, std::size_t size) {
  unsigned char head[N];
  unsigned char tail[N];
  std::memcpy(head, from, N);
  std::memcpy(tail, from + size - N, N);
  std::memcpy(to, head, N);
  std::memcpy(to + size - N, tail, N);
}

// Copies a run that may overlap where it goes, as memmove does; a short one without the
// call, each piece loaded before any is stored.
[[gnu::always_inline]] inline void moveRun(char* to, const unsigned char* from, std::size_t size) {
  if (size > 64 && size <= 128) {
    unsigned char piece[4][32];
    std::memcpy(piece[0], from, 32);
    std::memcpy(piece[1], from + 32, 32);
    std::memcpy(piece[2], from + size - 64, 32);
    std::memcpy(piece[3], from + size - 32, 32);
    std::memcpy(to, piece[0], 32);
    std::memcpy(to + 32, piece[1], 32);
    std::memcpy(to + size - 64, piece[2], 32);
    std::memcpy(to + size - 32, piece[3], 32);
  } else if (size > 32 && size <= 64) {
    moveEnds<32>(to, from, size);
  } else if (size >= 16 && size <= 32) {
    moveEnds<16>(to, from, size);
  } else if (size >= 8 && size < 16) {
    moveEnds<8>(to, from, size);
  } else {
    std::memmove(to, from, size);
  }
}

[[gnu::always_inline]] inline std::uint32_t popcount32(std::uint32_t x) {
  return static_cast<std::uint32_t>(__builtin_popcount(x));
}

// Writes the special bytes of the block at `at` that `m` marks, from the last, each after
// the run of plain bytes that follows it up to `copied`; `out` is where the written bytes
// so far begin.
[[gnu::always_inline]] inline void emit(const marks& m, const unsigned char* p, std::size_t at,
                                        char*& out, std::size_t& copied) {
  for (std::uint32_t special = m.special; special != 0;) {
    const unsigned k = 31 - static_cast<unsigned>(__builtin_clz(special));
    const std::uint32_t bit = std::uint32_t{1} << k;
    special ^= bit;
    const std::size_t pos = at + k;
    const std::size_t run = copied - (pos + 1);
    out -= run;
    moveRun(out, p + pos + 1, run);
    copied = pos;
    if ((m.unwritten & bit) != 0)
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
}

// The walk over the lanes of one instruction set.
template <typename L>
struct walk {
  typedef typename L::lanes lanes;
  typedef typename L::laneMarks laneMarks;
  static constexpr std::size_t kLanes = sizeof(lanes);

  [[gnu::always_inline]] static lanes vectorOf(const splatTable* t, splat which) {
    lanes v;
    std::memcpy(&v, t->values[which], sizeof v);
    return v;
  }

  [[gnu::always_inline]] static lanes load(const unsigned char* p) {
    lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }

  // A comparison's mask takes the top bit of each byte: that of the bytes themselves.
  [[gnu::always_inline]] static std::uint32_t topBits(const lanes& v) {
    laneMarks m;
    std::memcpy(&m, &v, sizeof m);
    return L::mask(m);
  }

  // The 32 bytes at b, of which the three before are readable too; `before` holds the top
  // bits of the block before, where known.
  [[gnu::always_inline]] static blockInfo analyze(const unsigned char* b, const splatTable* t,
                                                  depth d, std::uint32_t before) {
    blockInfo info;
    std::uint32_t nearHigh = before >> 29;
    for (std::size_t part = 0; part < 32 / kLanes; ++part) {
      const unsigned shift = static_cast<unsigned>(part * kLanes);
      const lanes v = load(b + shift);
      const laneMarks control = v < vectorOf(t, kControls);
      // \b \t \n \f \r are 8 to 13 but for 11 (\v).
      const laneMarks shortControl =
          ((v - vectorOf(t, kEight)) < vectorOf(t, kSix)) & (v != vectorOf(t, kEleven));
      const laneMarks two =
          shortControl | (v == vectorOf(t, kQuote)) | (v == vectorOf(t, kBackslash));
      const laneMarks six = (control & ~shortControl) | (v == vectorOf(t, kLess)) |
                            (v == vectorOf(t, kGreater)) | (v == vectorOf(t, kAmpersand));
      info.escape2 |= L::mask(two) << shift;
      info.escape6 |= L::mask(six) << shift;
      info.high |= topBits(v) << shift;
      if (d == depth::kUtf8ReadBefore)
        nearHigh |= topBits(load(b + shift - 3)) << shift;
    }
    // Text of ASCII from three bytes before the block on breaks no rule.
    if (d == depth::kAscii || (nearHigh | info.high) == 0)
      return info;
    for (std::size_t part = 0; part < 32 / kLanes; ++part) {
      const unsigned shift = static_cast<unsigned>(part * kLanes);
      const lanes v = load(b + shift);
      const lanes v1 = load(b + shift - 1);
      const lanes v2 = load(b + shift - 2);
      const lanes v3 = load(b + shift - 3);
      const laneMarks continuation = (v & vectorOf(t, kTopTwo)) == vectorOf(t, kX80);
      // Any byte from C0 asks for one continuation byte, from E0 for two, from F0 for three;
      // those that lead nothing (C0, C1, F5 to FF) are faults of their own.
      const laneMarks wanted =
          (v1 >= vectorOf(t, kTopTwo)) | (v2 >= vectorOf(t, kXE0)) | (v3 >= vectorOf(t, kXF0));
      const laneMarks none =
          (v >= vectorOf(t, kXF5)) | ((v & vectorOf(t, kXFE)) == vectorOf(t, kTopTwo));
      // The second byte after E0 is at least A0, after ED below A0, after F0 at least 90,
      // after F4 below 90; a byte that is no continuation byte at all is a fault already.
      const laneMarks range = ((v1 == vectorOf(t, kXE0)) & (v < vectorOf(t, kXA0))) |
                              ((v1 == vectorOf(t, kXED)) & (v >= vectorOf(t, kXA0))) |
                              ((v1 == vectorOf(t, kXF0)) & (v < vectorOf(t, kX90))) |
                              ((v1 == vectorOf(t, kXF4)) & (v >= vectorOf(t, kX90)));
      info.faults |= L::mask((continuation ^ wanted) | none | range) << shift;
      const laneMarks separator = (v2 == vectorOf(t, kXE2)) & (v1 == vectorOf(t, kX80));
      info.lineEnds |= L::mask(separator & (v == vectorOf(t, kXA8))) << shift;
      info.paragraphEnds |= L::mask(separator & (v == vectorOf(t, kXA9))) << shift;
    }
    return info;
  }

  // The ASCII bytes of the 32 at b that have an escape, of whichever size.
  [[gnu::always_inline]] static std::uint32_t escapesOf(const unsigned char* b,
                                                        const splatTable* t) {
    std::uint32_t escapes = 0;
    for (std::size_t part = 0; part < 32 / kLanes; ++part) {
      const unsigned shift = static_cast<unsigned>(part * kLanes);
      const lanes v = load(b + shift);
      const laneMarks escaped = (v < vectorOf(t, kControls)) | (v == vectorOf(t, kQuote)) |
                                (v == vectorOf(t, kBackslash)) | (v == vectorOf(t, kLess)) |
                                (v == vectorOf(t, kGreater)) | (v == vectorOf(t, kAmpersand));
      escapes |= L::mask(escaped) << shift;
    }
    return escapes;
  }

  // The block at `at` of a text of n bytes. The first and last blocks, and the one past the
  // end that only the last bytes of the text reach into, are read from a copy in which
  // what is not text is 0 bytes, which escape nothing and continue no sequence.
  [[gnu::always_inline]] static blockInfo analyzeAt(const unsigned char* p, std::size_t n,
                                                    std::size_t at, const splatTable* t, depth d,
                                                    std::uint32_t before = 0) {
    if (at >= 3 && at < n && n - at >= 32)
      return analyze(p + at, t, d, before);
    unsigned char window[3 + 32] = {};
    for (std::size_t i = 0; i < 3; ++i) {
      if (at + i >= 3 && at + i - 3 < n)
        window[i] = p[at + i - 3];
    }
    const std::size_t size = at < n ? (n - at < 32 ? n - at : 32) : 0;
    if (size != 0)
      std::memcpy(window + 3, p + at, size);
    blockInfo info = analyze(window + 3, t, d == depth::kAscii ? d : depth::kUtf8ReadBefore, 0);
    const std::uint32_t valid = size == 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << size) - 1;
    info.escape2 &= valid;
    info.escape6 &= valid;
    return info;
  }

  static std::size_t measure(std::string_view s, bool* plain) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    *plain = true;
    if (n == 0)
      return 0;
    const splatTable* t = splats();
    std::size_t extra = 0;
    std::size_t fewer = 0;
    std::uint32_t notPlain = 0;
    // The text up to its first byte above 0x7F, often all of it, needs no look at UTF-8.
    std::size_t at = 0;
    for (; n - at >= 32; at += 32) {
      __builtin_prefetch(p + at + 1024);
      const blockInfo ascii = analyze(p + at, t, depth::kAscii, 0);
      if (ascii.high != 0)
        break;
      extra += popcount32(ascii.escape2) + 5 * popcount32(ascii.escape6);
    }
    // From there on with the blocks on both sides; the one before is ASCII, so nothing of
    // it counts.
    blockInfo prev;
    blockInfo cur = analyzeAt(p, n, at, t, depth::kUtf8);
    for (; at < n; at += 32) {
      __builtin_prefetch(p + at + 1024);
      const blockInfo next = analyzeAt(p, n, at + 32, t, depth::kUtf8, cur.high);
      extra += popcount32(cur.escape2) + 5 * popcount32(cur.escape6);
      if (cur.high != 0) {
        unsigned char head[3];
        headAt(p, n, at + 32, head);
        const marks m = marksOf(prev, cur, next, head, p, at, n - at < 32 ? n - at : 32);
        extra += 5 * popcount32(m.malformed | m.line | m.paragraph);
        fewer += popcount32(m.unwritten);
        notPlain |= m.malformed | m.line | m.paragraph;
      }
      prev = cur;
      cur = next;
    }
    *plain = notPlain == 0;
    return n + extra - fewer;
  }

  static void write(char* end, std::string_view s, bool plain) {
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
    // Text known to be plain UTF-8 needs only its ASCII escapes.
    if (plain) {
      for (;; at -= 32) {
        __builtin_prefetch(p + at - (at < 1024 ? at : 1024));
        marks m;
        if (n - at >= 32) {
          m.special = escapesOf(p + at, t);
        } else {
          unsigned char padded[32] = {};
          std::memcpy(padded, p + at, n - at);
          m.special = escapesOf(padded, t) & ((std::uint32_t{1} << (n - at)) - 1);
        }
        emit(m, p, at, out, copied);
        if (at == 0)
          break;
      }
      std::memmove(out - copied, p, copied);
      return;
    }
    const depth d = depth::kUtf8ReadBefore;
    blockInfo next = analyzeAt(p, n, at + 32, t, d);
    blockInfo cur = analyzeAt(p, n, at, t, d);
    // The first three bytes of the block after, read before anything was written over them.
    unsigned char nextHead[3] = {};
    for (;; at -= 32) {
      __builtin_prefetch(p + at - (at < 1024 ? at : 1024));
      const blockInfo prev = at != 0 ? analyzeAt(p, n, at - 32, t, d) : blockInfo{};
      const marks m = marksOf(prev, cur, next, nextHead, p, at, n - at < 32 ? n - at : 32);
      headAt(p, n, at, nextHead);
      emit(m, p, at, out, copied);
      if (at == 0)
        break;
      next = cur;
      cur = prev;
    }
    std::memmove(out - copied, p, copied);
  }
};

}  // namespace
}  // namespace json::blocks
