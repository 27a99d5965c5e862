#include "text/base64.h"

#include <algorithm>

namespace text {

// libcurl keeps its own encoder private; OpenSSL's EVP_EncodeBlock writes the same, but
// this library links no OpenSSL.
std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Three bytes are four digits of six bits; a last group of one or two bytes is padded
    // with zero bits and its missing digits written as "=".
    const std::size_t taken = std::min<std::size_t>(3, bytes.size() - i);
    unsigned n = 0;
    for (std::size_t k = 0; k < 3; ++k)
      n = n << 8 | (k < taken ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    for (std::size_t k = 0; k < 4; ++k)
      out += k <= taken ? kAlphabet[n >> (18 - 6 * k) & 0x3F] : '=';
  }
  return out;
}

}  // namespace text
