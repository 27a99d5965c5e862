// Keeping the secrets of a URL out of a failure text from libcurl or an answer's body.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace slack {

// Secrets shorter than this are left alone: they would garble the text and say little.
inline constexpr std::size_t kShortestSecret = 4;

// `text` with each occurrence of a secret replaced by "[redacted]", longest secrets first,
// and nothing else changed.
std::string redactSecrets(std::string text, std::vector<std::string> secrets);

// `text`, cut off from something longer, with a trailing piece that is the beginning of a
// secret (at least kShortestSecret bytes of it) replaced by "[redacted]": the cut may have
// fallen inside a secret.
std::string redactCutSecret(std::string text, const std::vector<std::string>& secrets);

}  // namespace slack
