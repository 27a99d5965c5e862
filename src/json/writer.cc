#include "json/writer.h"

#include <cstring>
#include <utility>

#include "io/pages.h"
#include "json/escapers.h"

namespace json {

namespace {

// Writes the measured pieces so that they end at `end`, the last piece first: an
// escaped piece may be read from the same buffer, below where its bytes go.
void writeBack(char* end, std::span<const Piece> pieces, const escaper& e) {
  for (auto p = pieces.rbegin(); p != pieces.rend(); ++p) {
    if (p->escaped)
      e.write(end, p->bytes, p->plain);
    else
      std::memcpy(end - p->size, p->bytes.data(), p->size);
    end -= p->size;
  }
}

}  // namespace

std::size_t Measure(std::span<Piece> pieces) {
  const escaper& e = ChosenEscaper();
  std::size_t size = 0;
  for (Piece& p : pieces) {
    p.size = p.escaped ? e.measure(p.bytes, &p.plain) : p.bytes.size();
    size += p.size;
  }
  return size;
}

std::string Write(std::span<const Piece> pieces, std::size_t size) {
  std::string out;
  out.reserve(size);
  io::Prefault(out.data(), size);
  out.resize(size);
  writeBack(out.data() + size, pieces, ChosenEscaper());
  return out;
}

// The body is written from its end, and each byte of the buffer's own piece goes to a
// place at or after its own, so that it is read before anything is written over it.
std::string WriteInPlace(std::string buffer, std::span<Piece> pieces, std::size_t size,
                         std::size_t at) {
  const std::size_t n = buffer.size();
  // A short string moved here was copied out of the caller's inline buffer.
  pieces[at].bytes = std::string_view(buffer.data(), n);
  if (buffer.capacity() < size)
    return Write(pieces, size);
  buffer.resize(size);
  writeBack(buffer.data() + size, pieces, ChosenEscaper());
  return buffer;
}

void AppendString(std::string& out, std::string_view s) {
  const escaper& e = ChosenEscaper();
  bool plain;
  const std::size_t size = e.measure(s, &plain) + 2;
  const std::size_t at = out.size();
  out.resize(at + size);
  char* begin = out.data() + at;
  begin[0] = '"';
  e.write(begin + size - 1, s, plain);
  begin[size - 1] = '"';
}

}  // namespace json
