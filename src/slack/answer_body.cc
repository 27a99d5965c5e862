#include "slack/answer_body.h"

#include "http/redact.h"
#include "text/quote.h"
#include "text/trim.h"

namespace slack {

std::string shownBody(std::string_view read, bool whole, const std::vector<std::string>& secrets) {
  // Secrets are looked for in the bytes as they came, before escaping changes them; a
  // secret that the cut ended first, before its own segments are hidden one by one.
  std::string body(text::Trim(read));
  if (!whole)
    body = http::RedactCutSecret(std::move(body), secrets);
  return text::EscapeControls(http::RedactSecrets(std::move(body), secrets));
}

}  // namespace slack
