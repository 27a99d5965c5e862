// Making a failure text from libcurl safe to show.
#pragma once

#include <string>
#include <vector>

namespace slack {

// `text` with each occurrence of a secret replaced by "[redacted]", longest secrets first,
// and nothing else changed. Secrets shorter than four bytes are left alone: they would
// garble the text and say little.
std::string redactSecrets(std::string text, std::vector<std::string> secrets);

// redactSecrets, and control characters turned into spaces so that the text is one line.
std::string redact(std::string text, std::vector<std::string> secrets);

}  // namespace slack
