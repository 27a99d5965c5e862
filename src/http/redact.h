// Keeping the secrets of a URL out of a failure text from libcurl or an answer's body.
#pragma once

#include <string>
#include <vector>

namespace http {

// `text` with each occurrence of a secret of four bytes or more replaced by "[redacted]",
// longest first, and nothing else changed. A secret is matched in any ASCII case and in
// the forms a server may echo it in: as it is; without its leading slash; with its slashes
// written "\/" (JSON), as "&#x2F;" or "&#47;" (HTML, its "&" as "&amp;" too); with only its
// "&" as "&amp;"; and percent-encoded whole ("%2F"). Throws std::bad_alloc when memory runs
// out.
std::string RedactSecrets(std::string text, std::vector<std::string> secrets);

// `text`, cut off from something longer, with a trailing piece that is the beginning of a
// secret in any of its forms (four bytes of it at least) replaced by "[redacted]": the cut
// may have fallen inside a secret.
std::string RedactCutSecret(std::string text, const std::vector<std::string>& secrets);

}  // namespace http
