#include "http/redact.h"

#include <curl/curl.h>

#include <algorithm>
#include <new>
#include <string_view>

#include "http/curl_handle.h"
#include "text/ascii.h"

namespace http {

namespace {

const std::string kMark = "[redacted]";

// Secrets shorter than this are left alone: they would garble the text and say little.
constexpr std::size_t kShortestSecret = 4;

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

// `s` as a form's value or encodeURIComponent writes it, which is libcurl's escaping:
// every byte but letters, digits and "-._~" as %XX.
std::string percentEncoded(std::string_view s) {
  if (s.empty())
    return std::string();  // libcurl would take a length of 0 for a C string's
  curlString encoded(curl_easy_escape(nullptr, s.data(), static_cast<int>(s.size())));
  if (!encoded)
    throw std::bad_alloc();
  return std::string(encoded.get());
}

std::string folded(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = text::FoldAscii(c);
  return out;
}

// Each secret in the forms that RedactSecrets names, folded, for a match without regard to
// case.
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

}  // namespace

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
