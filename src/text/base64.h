// Base64 encoding, as HTTP Basic credentials carry user name and password.
#pragma once

#include <string>
#include <string_view>

namespace text {

// `bytes` in base64 with the standard alphabet and "=" padding (RFC 4648, section 4).
// Throws std::bad_alloc when memory runs out.
std::string Base64(std::string_view bytes);

}  // namespace text
