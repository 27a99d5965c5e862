#include "slack/payload.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/writer.h"
#include "text/trim.h"
#include "text/unicode.h"

namespace slack {

namespace {

constexpr std::string_view kBold = "*";

// The most characters Slack takes in one section's text, counted here in UTF-16 code
// units, which is never below Slack's own count.
constexpr std::size_t kSectionLimit = 3000;

block section(std::string markdown) {
  return block{"section", blockText{"mrkdwn", std::move(markdown)}};
}

// Whether `s` fits one section: at most kSectionLimit UTF-16 code units, each byte outside
// well-formed UTF-8 counting as the one U+FFFD it is sent as. A long text is looked at only
// as far as the limit.
bool fitsOneSection(std::string_view s) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < s.size() && units <= kSectionLimit;) {
    const text::Rune r = text::DecodeRune(s, i);
    units += r.valid && r.code > 0xFFFF ? 2 : 1;
    i += r.size;
  }
  return units <= kSectionLimit;
}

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

payload makePayload(std::string title, std::string text) {
  text::TrimInPlace(title);
  text::TrimInPlace(text);
  if (title.empty())
    return payload{std::move(text), {}};

  std::string bold;
  bold.reserve(title.size() + 2 * kBold.size());
  bold.append(kBold).append(title).append(kBold);
  if (!fitsOneSection(bold) || !fitsOneSection(text)) {
    // Cut into sections, characters and formatting would break at the cuts; as text
    // alone nothing is cut.
    bold.reserve(bold.size() + 1 + text.size());
    bold.append(1, '\n').append(text);
    return payload{std::move(bold), {}};
  }
  std::string joined;
  joined.reserve(title.size() + 1 + text.size());
  joined.append(title).append(1, '\n').append(text);
  payload p{std::move(joined), {}};
  p.Blocks.reserve(2);
  p.Blocks.push_back(section(std::move(bold)));
  p.Blocks.push_back(section(std::move(text)));
  return p;
}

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
