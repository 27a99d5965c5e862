// http::noProxyMatches: properties that hold whatever the list and the host. The input is
// two bytes of port, then the host, a line feed, and the NO_PROXY list.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "http/no_proxy.h"

namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// A plain host name: lower-case ASCII labels of letters, digits and hyphens, dot-separated.
bool plainName(std::string_view s) {
  if (s.empty() || s.front() == '.' || s.back() == '.' || s.find("..") != s.npos)
    return false;
  bool letter = false;
  for (char c : s) {
    if (c >= 'a' && c <= 'z')
      letter = true;
    else if (!(c >= '0' && c <= '9') && c != '-' && c != '.')
      return false;
  }
  return letter;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2)
    return 0;
  const int port = data[0] << 8 | data[1];
  const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::size_t line = rest.find('\n');
  const std::string_view host = rest.substr(0, line);
  const std::string_view list = line == rest.npos ? std::string_view() : rest.substr(line + 1);
  const bool direct = http::noProxyMatches(list, host, port);

  // "*" names every host, wherever it stands; entries only ever add hosts.
  FUZZ_CHECK(http::noProxyMatches(std::string(list) + ",*", host, port));
  FUZZ_CHECK(http::noProxyMatches("* ," + std::string(list), host, port));
  // Neither the order of entries nor ASCII case nor blanks at the ends change anything.
  const std::size_t comma = list.find(',');
  if (comma != list.npos) {
    const std::string swapped =
        std::string(list.substr(comma + 1)) + "," + std::string(list.substr(0, comma));
    FUZZ_CHECK(http::noProxyMatches(swapped, host, port) == direct);
  }
  FUZZ_CHECK(http::noProxyMatches(upper(list), host, port) == direct);
  FUZZ_CHECK(http::noProxyMatches(list, upper(host), port) == direct);
  FUZZ_CHECK(http::noProxyMatches(" \t" + std::string(list) + "\t ", host, port) == direct);

  // A plain name is named by itself in every spelling, and names its subdomains only.
  if (plainName(host)) {
    const std::string h(host);
    for (const std::string& entry : {h, "." + h, "*." + h, upper(h), h + "."})
      FUZZ_CHECK(http::noProxyMatches(entry, host, port));
    FUZZ_CHECK(http::noProxyMatches(h, "sub." + h, port));
    FUZZ_CHECK(!http::noProxyMatches(h, "x" + h, port));
    if (port > 0) {
      FUZZ_CHECK(http::noProxyMatches(h + ":" + std::to_string(port), host, port));
      FUZZ_CHECK(!http::noProxyMatches(h + ":" + std::to_string(port), host, port % 65535 + 1));
    }
  }
  return 0;
}
