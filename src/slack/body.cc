#include "slack/body.h"

#include <string_view>
#include <utility>
#include <vector>

#include "json/writer.h"

namespace slack {

namespace {

// Hands each piece of the body to `emit`, in order.
template <typename Emit>
void eachPiece(std::string_view text, const std::vector<block>& blocks, Emit emit) {
  auto raw = [&](std::string_view bytes) { emit(json::Piece{bytes}); };
  auto string = [&](std::string_view s) {
    raw("\"");
    emit(json::Piece{s, true});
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
// The pieces are counted first and the vector made at its size: grown one piece at a time,
// GCC 14 takes the store after a reallocation for one past the old storage and warns
// (-Wstringop-overflow), though the vector always has room for it.
std::vector<json::Piece> bodyPieces(std::string_view text, const std::vector<block>& blocks) {
  std::size_t count = 0;
  eachPiece(text, blocks, [&](const json::Piece&) { ++count; });
  std::vector<json::Piece> pieces(count);
  std::size_t n = 0;
  eachPiece(text, blocks, [&](const json::Piece& p) { pieces[n++] = p; });
  return pieces;
}

// The text, when there is one, is the fourth piece: after "{", "\"text\":" and a quote.
constexpr std::size_t kTextPiece = 3;

}  // namespace

std::string WriteJSON(const payload& p) {
  std::vector<json::Piece> pieces = bodyPieces(p.Text, p.Blocks);
  const std::size_t size = json::Measure(pieces);
  return json::Write(pieces, size);
}

// A text-only payload's body is built in the text's own buffer, where the text already is.
std::string WriteJSON(payload&& p) {
  if (!p.Blocks.empty() || p.Text.empty())
    return WriteJSON(std::as_const(p));
  std::vector<json::Piece> pieces = bodyPieces(p.Text, p.Blocks);
  const std::size_t size = json::Measure(pieces);
  return json::WriteInPlace(std::move(p.Text), pieces, size, kTextPiece);
}

std::uint64_t RoomAfterText(std::uint64_t size) {
  return size / 16 + (std::uint64_t{1} << 16);
}

}  // namespace slack
