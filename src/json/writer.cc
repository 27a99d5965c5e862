#include "json/writer.h"

#include <array>

#include "text/unicode.h"

namespace json {

namespace {

// How an ASCII byte is written: its escape, or size 0 for the byte itself.
struct escape {
  char bytes[6];
  std::size_t size;
};

constexpr std::array<escape, 128> makeEscapes() {
  std::array<escape, 128> table{};
  constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t b = 0; b < 0x20; ++b)
    table[b] = escape{{'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 0xF]}, 6};
  table['\b'] = escape{{'\\', 'b'}, 2};
  table['\t'] = escape{{'\\', 't'}, 2};
  table['\n'] = escape{{'\\', 'n'}, 2};
  table['\f'] = escape{{'\\', 'f'}, 2};
  table['\r'] = escape{{'\\', 'r'}, 2};
  table['"'] = escape{{'\\', '"'}, 2};
  table['\\'] = escape{{'\\', '\\'}, 2};
  table['<'] = escape{{'\\', 'u', '0', '0', '3', 'c'}, 6};
  table['>'] = escape{{'\\', 'u', '0', '0', '3', 'e'}, 6};
  table['&'] = escape{{'\\', 'u', '0', '0', '2', '6'}, 6};
  return table;
}

constexpr std::array<escape, 128> kEscapes = makeEscapes();

// 1 for a byte written as it is without a further look (ASCII without an escape), else 0:
// numbers rather than booleans, so that eight of them are combined with `&` alone.
constexpr std::array<unsigned char, 256> makePlain() {
  std::array<unsigned char, 256> table{};
  for (std::size_t b = 0; b < 0x80; ++b)
    table[b] = kEscapes[b].size == 0 ? 1 : 0;
  return table;
}

constexpr std::array<unsigned char, 256> kPlain = makePlain();

// Where the run of plain bytes that starts at p[i] ends. Eight bytes are looked up at a
// time while they are all plain, as most of a message is.
std::size_t plainEnd(const unsigned char* p, std::size_t i, std::size_t n) {
  while (n - i >= 8 && (kPlain[p[i]] & kPlain[p[i + 1]] & kPlain[p[i + 2]] & kPlain[p[i + 3]] &
                        kPlain[p[i + 4]] & kPlain[p[i + 5]] & kPlain[p[i + 6]] & kPlain[p[i + 7]]))
    i += 8;
  while (i < n && kPlain[p[i]])
    ++i;
  return i;
}

}  // namespace

void AppendString(std::string& out, std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  out += '"';
  // The bytes from `run` up to `i` are written as they are, in one piece.
  std::size_t run = 0;
  std::size_t i = 0;
  const auto replace = [&](std::string_view bytes, std::size_t size) {
    out.append(s, run, i - run).append(bytes);
    i += size;
    run = i;
  };
  while ((i = plainEnd(p, i, n)) < n) {
    if (p[i] < 0x80) {
      const escape& e = kEscapes[p[i]];
      replace(std::string_view(e.bytes, e.size), 1);
      continue;
    }
    const text::Rune r = text::DecodeRune(s, i);
    if (!r.valid)
      replace("\\ufffd", 1);
    else if (r.code == 0x2028 || r.code == 0x2029)
      replace(r.code == 0x2028 ? "\\u2028" : "\\u2029", 3);
    else
      i += r.size;
  }
  out.append(s, run).append(1, '"');
}

}  // namespace json
