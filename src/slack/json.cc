#include "slack/json.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "io/pages.h"
#include "slack/json_escape.h"

namespace slack {

namespace {

// One piece of the body: bytes written as they are, or the body of a JSON string.
struct piece {
  std::string_view bytes;
  bool escaped = false;
  std::size_t size = 0;
  bool plain = false;
};

// Hands each piece of the body to `emit`, in order.
template <typename Emit>
void eachPiece(std::string_view text, const std::vector<block>& blocks, Emit emit) {
  auto raw = [&](std::string_view bytes) { emit(piece{bytes}); };
  auto string = [&](std::string_view s) {
    raw("\"");
    emit(piece{s, true});
    raw("\"");
  };
  raw("{");
  if (!text.empty()) {
    raw("\"text\":");
    string(text);
  }
  if (!blocks.empty()) {
    raw(text.empty() ? "\"blocks\":[" : ",\"blocks\":[");
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const block& b = blocks[i];
      raw(i == 0 ? "{\"type\":" : ",{\"type\":");
      string(b.Type);
      if (b.Text) {
        raw(",\"text\":{\"type\":");
        string(b.Text->Type);
        raw(",\"text\":");
        string(b.Text->Text);
        raw("}");
      }
      raw("}");
    }
    raw("]");
  }
  raw("}");
}

// The body's pieces in order. The text is passed apart from the payload, as the body
// written in place reads it from the text's own buffer.
// The text, when there is one, is the fourth: after "{", "\"text\":" and a quote.
// The pieces are counted first and the vector made at its size: grown one piece at a time,
// GCC 14 takes the store after a reallocation for one past the old storage and warns
// (-Wstringop-overflow), though the vector always has room for it.
std::vector<piece> bodyPieces(std::string_view text, const std::vector<block>& blocks) {
  std::size_t count = 0;
  eachPiece(text, blocks, [&](const piece&) { ++count; });
  std::vector<piece> pieces(count);
  std::size_t n = 0;
  eachPiece(text, blocks, [&](const piece& p) { pieces[n++] = p; });
  return pieces;
}

// The body's size; each piece's own size is kept for writing.
std::size_t measure(std::vector<piece>& pieces, const escaper& e) {
  std::size_t size = 0;
  for (piece& p : pieces) {
    p.size = p.escaped ? e.measure(p.bytes, &p.plain) : p.bytes.size();
    size += p.size;
  }
  return size;
}

// Writes the measured pieces so that they end at `end`, the last piece first: an
// escaped piece may be read from the same buffer, below where its bytes go.
void writeBack(char* end, const std::vector<piece>& pieces, const escaper& e) {
  for (auto p = pieces.rbegin(); p != pieces.rend(); ++p) {
    if (p->escaped)
      e.write(end, p->bytes, p->plain);
    else
      std::memcpy(end - p->size, p->bytes.data(), p->size);
    end -= p->size;
  }
}

// A new buffer holding the measured pieces.
std::string writeNew(const std::vector<piece>& pieces, std::size_t size, const escaper& e) {
  std::string out;
  out.reserve(size);
  io::Prefault(out.data(), size);
  out.resize(size);
  writeBack(out.data() + size, pieces, e);
  return out;
}

}  // namespace

void AppendJSONString(std::string& out, std::string_view s) {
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

error::Expected<std::string> WriteJSON(const payload& p) {
  try {
    const escaper& e = ChosenEscaper();
    std::vector<piece> pieces = bodyPieces(p.Text, p.Blocks);
    const std::size_t size = measure(pieces, e);
    return writeNew(pieces, size, e);
  } catch (const std::bad_alloc&) {
    return error::OutOfMemory();
  } catch (const std::length_error&) {
    return error::OutOfMemory();
  }
}

// A text-only payload whose buffer has room for the body gets the body built in that
// buffer, where the text already is: the body is written from its end, and each byte of
// the text goes to a place at or after its own, so that it is read before anything is
// written over it.
error::Expected<std::string> WriteJSON(payload&& p) {
  if (!p.Blocks.empty() || p.Text.empty())
    return WriteJSON(std::as_const(p));
  try {
    const escaper& e = ChosenEscaper();
    std::vector<piece> pieces = bodyPieces(p.Text, p.Blocks);
    const std::size_t size = measure(pieces, e);
    if (p.Text.capacity() < size)
      return writeNew(pieces, size, e);
    std::string text = std::move(p.Text);
    const std::size_t n = text.size();
    text.resize(size);
    // Moving a short string copies it out of the payload's inline buffer.
    pieces[3].bytes = std::string_view(text.data(), n);
    writeBack(text.data() + size, pieces, e);
    return text;
  } catch (const std::bad_alloc&) {
    return error::OutOfMemory();
  } catch (const std::length_error&) {
    return error::OutOfMemory();
  }
}

}  // namespace slack
