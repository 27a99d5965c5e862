#include "http/host_name.h"

#include <idn2.h>

#include <algorithm>
#include <memory>
#include <new>

#include "text/quote.h"

namespace http {
namespace {

struct idnFree {
  void operator()(char* s) const { idn2_free(s); }
};

}  // namespace

error::Expected<std::string> asciiHost(std::string_view host) {
  if (std::all_of(host.begin(), host.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(host);
  // libcurl converts host names only through the locale's character set, and this
  // program runs in the C locale: the UTF-8 entry point needs no locale at all.
  const std::string input(host);
  char* raw = nullptr;
  const int rc =
      idn2_lookup_u8(reinterpret_cast<const uint8_t*>(input.c_str()),
                     reinterpret_cast<uint8_t**>(&raw), IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
  std::unique_ptr<char, idnFree> owned(raw);
  if (rc == IDN2_MALLOC)
    throw std::bad_alloc();
  if (rc != IDN2_OK || raw == nullptr)
    return error::Error{"host name " + text::Quote(host) +
                        " is not a valid internationalized domain name: " + idn2_strerror(rc)};
  return std::string(raw);
}

}  // namespace http
