#include "http/redact.h"

#include <algorithm>
#include <string_view>

#include "text/ascii.h"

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
// "-._~" as %XX.
std::string percentEncoded(std::string_view s) {
  const char* hex = "0123456789ABCDEF";
  std::string out;
  for (char b : s) {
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

std::string folded(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = text::FoldAscii(c);
  return out;
}

}  // namespace

std::vector<std::string> secretForms(const std::vector<std::string>& secrets) {
  std::vector<std::string> forms;
  for (const std::string& secret : secrets) {
    std::string_view bases[2] = {secret, secret};
    if (!secret.empty() && secret.front() == '/')
      bases[1].remove_prefix(1);
    for (std::string_view base : bases) {
      forms.emplace_back(base);
      forms.push_back(replaced(base, '/', "\\/"));  // JSON as PHP's json_encode writes it
      forms.push_back(percentEncoded(base));
      const std::string amp = replaced(base, '&', "&amp;");
      forms.push_back(amp);
      for (std::string_view slash : {"&#x2F;", "&#47;"})
        forms.push_back(replaced(amp, '/', slash));
    }
  }
  // Matched without regard to case: one folded form stands for every other.
  for (std::string& form : forms)
    form = folded(form);
  std::sort(forms.begin(), forms.end());
  forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
  return forms;
}

std::string RedactSecrets(std::string text, std::vector<std::string> secrets) {
  secrets = secretForms(secrets);
  std::sort(secrets.begin(), secrets.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  // The folded text has every byte where `text` has it, and takes the same replacements.
  std::string lower = folded(text);
  for (const std::string& secret : secrets) {
    if (secret.size() < kShortestSecret)
      continue;
    for (std::size_t at = lower.find(secret); at != std::string::npos;
         at = lower.find(secret, at + kMark.size())) {
      text.replace(at, secret.size(), kMark);
      lower.replace(at, secret.size(), kMark);
    }
  }
  return text;
}

std::string RedactCutSecret(std::string text, const std::vector<std::string>& secrets) {
  const std::string lower = folded(text);
  std::size_t longest = 0;  // the longest trailing piece wins
  for (const std::string& secret : secretForms(secrets)) {
    for (std::size_t n = std::min(secret.size(), lower.size()); n >= kShortestSecret && n > longest;
         --n) {
      if (lower.compare(lower.size() - n, n, secret, 0, n) == 0) {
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
