#include "slack/redact.h"

#include <algorithm>

namespace slack {

std::string redactSecrets(std::string text, std::vector<std::string> secrets) {
  constexpr std::size_t kShortest = 4;
  static const std::string kMark = "[redacted]";
  std::sort(secrets.begin(), secrets.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& secret : secrets) {
    if (secret.size() < kShortest)
      continue;
    for (std::size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + kMark.size()))
      text.replace(at, secret.size(), kMark);
  }
  return text;
}

std::string redact(std::string text, std::vector<std::string> secrets) {
  text = redactSecrets(std::move(text), std::move(secrets));
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      c = ' ';
  }
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

}  // namespace slack
