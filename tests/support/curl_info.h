// What the libcurl at hand was built with, for tests whose expected text depends on it.
// Header-only: only test programs that link libcurl themselves include it.
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

namespace support {

// Whether libcurl lists `scheme` (lower case) among its protocols.
inline bool CurlSupports(std::string_view scheme) {
  for (const char* const* p = curl_version_info(CURLVERSION_NOW)->protocols; *p != nullptr; ++p) {
    if (scheme == *p)
      return true;
  }
  return false;
}

// What the URL check says of a URL with `scheme`, which is neither http nor https: that
// the scheme is not http or https when libcurl supports it, else that the URL must start
// with http:// or https://.
inline std::string NotHttpText(std::string_view scheme) {
  return CurlSupports(scheme) ? "scheme \"" + std::string(scheme) + "\" is not http or https"
                              : "it must start with http:// or https://";
}

}  // namespace support
