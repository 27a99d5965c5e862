// Keeping the secrets of a URL out of a failure text from libcurl or an answer's body.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace http {

// Secrets shorter than this are left alone: they would garble the text and say little.
inline constexpr std::size_t kShortestSecret = 4;

// Each secret in the forms a server may echo it in, in ASCII lower case, for a match
// without regard to case: as it is; without its leading slash; with its slashes written
// "\/" (JSON), as "&#x2F;" or "&#47;" (HTML, its "&" as "&amp;" too); with only its "&" as
// "&amp;"; and percent-encoded whole ("%2F"). Throws std::bad_alloc when memory runs out.
std::vector<std::string> secretForms(const std::vector<std::string>& secrets);

// `text` with each occurrence of a secret, in any of its forms and any ASCII case,
// replaced by "[redacted]", longest first, and nothing else changed.
std::string RedactSecrets(std::string text, std::vector<std::string> secrets);

// `text`, cut off from something longer, with a trailing piece that is the beginning of a
// secret in any of its forms (at least kShortestSecret bytes of it) replaced by
// "[redacted]": the cut may have fallen inside a secret.
std::string RedactCutSecret(std::string text, const std::vector<std::string>& secrets);

}  // namespace http
