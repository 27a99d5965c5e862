#include "text/base64.h"

namespace text {

// OpenSSL's EVP_EncodeBlock does the same, but would make libcrypto a direct build and
// link dependency of the program (and of its static build) for these few lines; libcurl
// keeps its own encoder private.
std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[n >> 18 & 0x3F];
    out += kAlphabet[n >> 12 & 0x3F];
    out += kAlphabet[n >> 6 & 0x3F];
    out += kAlphabet[n & 0x3F];
  }
  const std::size_t left = bytes.size() - i;
  if (left > 0) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (left == 2)
      n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[n >> 18 & 0x3F];
    out += kAlphabet[n >> 12 & 0x3F];
    out += left == 2 ? kAlphabet[n >> 6 & 0x3F] : '=';
    out += '=';
  }
  return out;
}

}  // namespace text
