#include "json/writer.h"

#include <array>

#include "text/utf8.h"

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

// Whether a byte is written as it is without a further look: ASCII without an escape.
constexpr std::array<bool, 256> makePlain() {
  std::array<bool, 256> table{};
  for (std::size_t b = 0; b < 0x80; ++b)
    table[b] = kEscapes[b].size == 0;
  return table;
}

constexpr std::array<bool, 256> kPlain = makePlain();

constexpr std::string_view kReplacement = "\\ufffd";

// Hands the string's body to `emit` in order, as runs of its own bytes and escapes.
template <typename Emit>
void walk(std::string_view s, Emit&& emit) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t run = 0;
  std::size_t i = 0;
  const auto replace = [&](std::string_view bytes, std::size_t size) {
    emit(s.substr(run, i - run));
    emit(bytes);
    i += size;
    run = i;
  };
  while (i < n) {
    if (kPlain[p[i]]) {
      ++i;
      continue;
    }
    if (p[i] < 0x80) {
      const escape& e = kEscapes[p[i]];
      replace(std::string_view(e.bytes, e.size), 1);
      continue;
    }
    const std::size_t size = text::SequenceSize(p + i, n - i);
    if (size == 0)
      replace(kReplacement, 1);
    else if (p[i] == 0xE2 && p[i + 1] == 0x80 && (p[i + 2] == 0xA8 || p[i + 2] == 0xA9))
      replace(p[i + 2] == 0xA8 ? "\\u2028" : "\\u2029", 3);
    else
      i += size;
  }
  emit(s.substr(run));
}

}  // namespace

std::size_t StringSize(std::string_view s) {
  std::size_t size = 2;
  walk(s, [&](std::string_view bytes) { size += bytes.size(); });
  return size;
}

void AppendString(std::string& out, std::string_view s) {
  out += '"';
  walk(s, [&](std::string_view bytes) { out.append(bytes); });
  out += '"';
}

}  // namespace json
