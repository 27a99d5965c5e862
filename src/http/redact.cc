/*
 * Replaces secrets in a text with a mark, both where they stand whole and where the end of the
 * text cuts one short. Both replacing functions first expand the secrets through secretForms, so
 * they look for the same spellings, and neither keeps state between calls.
 */
#include "http/redact.h"

#include <algorithm>
#include <string_view>

namespace http {

namespace {

const std::string kMark = "[redacted]";

std::string replaced(std::string_view s, char c, std::string_view with) {
  std::string out;
  for (char b : s) {
    if (b == c)
      out.append(with);
    else
      out += b;
  }
  return out;
}

// `s` as a form's value or encodeURIComponent writes it: every byte but letters, digits and
// "-._~" as %XX, in upper- or lower-case hex.
std::string percentEncoded(std::string_view s, bool upper) {
  const char* hex = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  for (char b : s) {
    // Unsigned, so that a byte from 0x80 up gives hex digits 0 to 15 and not a negative index:
    // 0xC3 becomes "%C3".
    const auto u = static_cast<unsigned char>(b);
    if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || b == '-' ||
        b == '.' || b == '_' || b == '~') {
      out += b;
    } else {
      out += '%';
      out += hex[u >> 4];
      out += hex[u & 0xF];
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> secretForms(const std::vector<std::string>& secrets) {
  std::vector<std::string> forms;
  for (const std::string& secret : secrets) {
    // The two differ only when the secret starts with a slash; otherwise the duplicates go at the
    // end.
    std::string_view bases[2] = {secret, secret};
    if (!secret.empty() && secret.front() == '/')
      bases[1].remove_prefix(1);
    for (std::string_view base : bases) {
      forms.emplace_back(base);
      forms.push_back(replaced(base, '/', "\\/"));  // JSON as PHP's json_encode writes it
      forms.push_back(percentEncoded(base, true));
      forms.push_back(percentEncoded(base, false));
      // The "&" goes first, because the slash forms bring their own: "a&b/c" becomes
      // "a&amp;b&#x2F;c".
      const std::string amp = replaced(base, '&', "&amp;");
      forms.push_back(amp);
      for (std::string_view slash : {"&#x2F;", "&#x2f;", "&#47;"})
        forms.push_back(replaced(amp, '/', slash));
    }
  }
  std::sort(forms.begin(), forms.end());
  forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
  return forms;
}

std::string RedactSecrets(std::string text, std::vector<std::string> secrets) {
  secrets = secretForms(secrets);
  // With "abcd" replaced before "abcdef", the "ef" would stay readable.
  std::sort(secrets.begin(), secrets.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& secret : secrets) {
    if (secret.size() < kShortestSecret)
      continue;
    // The search resumes behind the mark, or a secret such as "redacted" would be found inside it
    // forever.
    for (std::size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + kMark.size()))
      text.replace(at, secret.size(), kMark);
  }
  return text;
}

std::string RedactCutSecret(std::string text, const std::vector<std::string>& secrets) {
  std::size_t longest = 0;  // the longest trailing piece wins
  for (const std::string& secret : secretForms(secrets)) {
    // Counts down, so the first match is this form's longest: "see abcde" with "abcdefgh" matches
    // at 5.
    for (std::size_t n = std::min(secret.size(), text.size()); n >= kShortestSecret && n > longest;
         --n) {
      if (text.compare(text.size() - n, n, secret, 0, n) == 0) {
        longest = n;
        break;
      }
    }
  }
  if (longest > 0)
    text.replace(text.size() - longest, longest, kMark);
  return text;
}

}  // namespace http
