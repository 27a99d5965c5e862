#include "slack/json.h"

namespace slack {

void AppendJSONString(std::string& out, std::string_view s) {
  out += '"';
  out += s;
  out += '"';
}

error::Expected<std::string> WriteJSON(const payload& p) {
  std::string out = "{";
  if (!p.Text.empty()) {
    out += "\"text\":";
    AppendJSONString(out, p.Text);
  }
  out += "}";
  return out;
}

}  // namespace slack
