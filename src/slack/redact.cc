/*
 * Masks secrets in two ways: whole ones anywhere in a text, and the beginning of one at the end of
 * a text that was cut off.
 */
#include "slack/redact.h"

#include <algorithm>

namespace slack {

namespace {

const std::string kMark = "[redacted]";

}  // namespace

std::string redactSecrets(std::string text, std::vector<std::string> secrets) {
  // With "abcd" and "abcdef" both secret, replacing the shorter first would leave "ef" showing.
  std::sort(secrets.begin(), secrets.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& secret : secrets) {
    if (secret.size() < kShortestSecret)
      continue;
    // The search resumes after the mark, so a secret such as "redacted" cannot match inside it and
    // loop forever.
    for (std::size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + kMark.size()))
      text.replace(at, secret.size(), kMark);
  }
  return text;
}

std::string redactCutSecret(std::string text, const std::vector<std::string>& secrets) {
  std::size_t longest = 0;  // the longest trailing piece wins
  for (const std::string& secret : secrets) {
    // Counting down finds this secret's longest match first: "tok=abcde" with the secret
    // "abcdefgh" matches at n = 5.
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

}  // namespace slack
