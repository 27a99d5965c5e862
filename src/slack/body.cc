#include "slack/body.h"

#include <string_view>

#include "json/writer.h"

namespace slack {

namespace {

// Hands the body to `out` in order: bytes as they are (`raw`) and JSON strings (`string`).
template <typename Out>
void writeBody(const payload& p, Out& out) {
  out.raw("{");
  if (!p.Text.empty()) {
    out.raw("\"text\":");
    out.string(p.Text);
  }
  if (!p.Blocks.empty()) {
    out.raw(p.Text.empty() ? "\"blocks\":[" : ",\"blocks\":[");
    for (std::size_t i = 0; i < p.Blocks.size(); ++i) {
      const block& b = p.Blocks[i];
      out.raw(i == 0 ? "{\"type\":" : ",{\"type\":");
      out.string(b.Type);
      if (b.Text) {
        out.raw(",\"text\":{\"type\":");
        out.string(b.Text->Type);
        out.raw(",\"text\":");
        out.string(b.Text->Text);
        out.raw("}");
      }
      out.raw("}");
    }
    out.raw("]");
  }
  out.raw("}");
}

// The body's size were nothing in its strings escaped.
struct measured {
  std::size_t size = 0;
  void raw(std::string_view bytes) { size += bytes.size(); }
  void string(std::string_view s) { size += s.size() + 2; }
};

struct written {
  std::string& body;
  void raw(std::string_view bytes) { body.append(bytes); }
  void string(std::string_view s) { json::AppendString(body, s); }
};

}  // namespace

// The string is reserved once, with a sixteenth more than the unescaped size: that holds
// the escapes of text as people and logs write it (a line feed a line, a quote now and
// then), so that a large message's body is written in one pass without being moved. Only
// a text with more escapes than that grows the string as it is written.
std::string WriteJSON(const payload& p) {
  measured m;
  writeBody(p, m);
  std::string body;
  body.reserve(m.size + m.size / 16);
  written w{body};
  writeBody(p, w);
  return body;
}

}  // namespace slack
