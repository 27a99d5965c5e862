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

struct measured {
  std::size_t size = 0;
  void raw(std::string_view bytes) { size += bytes.size(); }
  void string(std::string_view s) { size += json::StringSize(s); }
};

struct written {
  std::string& body;
  void raw(std::string_view bytes) { body.append(bytes); }
  void string(std::string_view s) { json::AppendString(body, s); }
};

}  // namespace

// Measured first, so that a large message's body takes its own size and no more.
std::string WriteJSON(const payload& p) {
  measured m;
  writeBody(p, m);
  std::string body;
  body.reserve(m.size);
  written w{body};
  writeBody(p, w);
  return body;
}

}  // namespace slack
