#include "http/no_proxy.h"

#include <arpa/inet.h>

#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>

#include "http/host_name.h"
#include "text/ascii.h"

// Matched here rather than by libcurl, whose own NO_PROXY matching (as of 7.88) knows
// neither ports nor "*." and also splits the list at spaces; libcurl is told only the outcome.

namespace http {
namespace {

struct address {
  int family = 0;  // AF_INET or AF_INET6
  std::array<unsigned char, 16> bytes{};

  int bits() const { return family == AF_INET ? 32 : 128; }
};

// An IPv4 address in dotted decimal or an IPv6 address, as inet_pton reads them.
std::optional<address> parseAddress(std::string_view text) {
  char terminated[INET6_ADDRSTRLEN + 1];
  if (text.empty() || text.size() >= sizeof terminated)
    return std::nullopt;
  std::memcpy(terminated, text.data(), text.size());
  terminated[text.size()] = '\0';
  address a;
  if (inet_pton(AF_INET, terminated, a.bytes.data()) == 1)
    a.family = AF_INET;
  else if (inet_pton(AF_INET6, terminated, a.bytes.data()) == 1)
    a.family = AF_INET6;
  else
    return std::nullopt;
  return a;
}

// A decimal number from 0 to `max` (at most 65535), digits only.
std::optional<int> decimal(std::string_view text, int max) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  if (text.empty() || text.size() > 5 || std::from_chars(text.data(), end, value).ptr != end ||
      value > static_cast<unsigned>(max))
    return std::nullopt;
  return static_cast<int>(value);
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

std::string_view withoutTrailingDot(std::string_view s) {
  if (!s.empty() && s.back() == '.')
    s.remove_suffix(1);
  return s;
}

// One entry of the list, read.
struct entry {
  bool everyHost = false;
  // An address block, or else a name.
  std::optional<address> block;
  int prefix = 0;
  // In ASCII form, like the hosts it is compared with.
  std::string name;
  // 0 for every port.
  int port = 0;
};

std::optional<entry> parseEntry(std::string_view text) {
  entry e;
  if (text == "*") {
    e.everyHost = true;
    return e;
  }
  std::string_view hostPart = text;
  std::optional<std::string_view> portText;
  std::optional<std::string_view> prefixText;
  bool bracketed = !text.empty() && text.front() == '[';
  if (bracketed) {
    std::size_t close = text.find(']');
    if (close == std::string_view::npos)
      return std::nullopt;
    hostPart = text.substr(1, close - 1);
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty() && rest.front() == '/') {
      std::size_t colon = rest.find(':');
      prefixText = rest.substr(1, colon == std::string_view::npos ? rest.npos : colon - 1);
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon);
    }
    if (!rest.empty()) {
      if (rest.front() != ':')
        return std::nullopt;
      portText = rest.substr(1);
    }
  } else if (std::size_t colon = text.find(':');
             colon != std::string_view::npos &&
             text.find(':', colon + 1) == std::string_view::npos) {
    // One colon separates a port; more make an IPv6 address, which takes no port unbracketed.
    hostPart = text.substr(0, colon);
    portText = text.substr(colon + 1);
  }
  if (std::size_t slash = hostPart.find('/'); slash != std::string_view::npos) {
    if (prefixText)
      return std::nullopt;
    prefixText = hostPart.substr(slash + 1);
    hostPart = hostPart.substr(0, slash);
  }
  if (portText) {
    std::optional<int> port = decimal(*portText, 65535);
    if (!port || *port == 0)
      return std::nullopt;
    e.port = *port;
  }
  if ((e.block = parseAddress(hostPart))) {
    e.prefix = e.block->bits();
    if (prefixText) {
      std::optional<int> prefix = decimal(*prefixText, e.block->bits());
      if (!prefix)
        return std::nullopt;
      e.prefix = *prefix;
    }
    return e;
  }
  if (bracketed || prefixText || hostPart.find(':') != std::string_view::npos)
    return std::nullopt;
  if (hostPart.substr(0, 2) == "*.")
    hostPart.remove_prefix(2);
  else if (hostPart.substr(0, 1) == ".")
    hostPart.remove_prefix(1);
  hostPart = withoutTrailingDot(hostPart);
  if (hostPart.empty())
    return std::nullopt;
  error::Expected<std::string> ascii = asciiHost(hostPart);
  if (!ascii.ok())
    return std::nullopt;
  e.name = std::move(ascii.value());
  return e;
}

bool inBlock(const address& a, const address& block, int prefix) {
  if (a.family != block.family)
    return false;
  int whole = prefix / 8;
  if (std::memcmp(a.bytes.data(), block.bytes.data(), static_cast<std::size_t>(whole)) != 0)
    return false;
  int rest = prefix % 8;
  if (rest == 0)
    return true;
  auto mask = static_cast<unsigned char>(0xff << (8 - rest));
  return (a.bytes[static_cast<std::size_t>(whole)] & mask) ==
         (block.bytes[static_cast<std::size_t>(whole)] & mask);
}

bool namesHost(std::string_view name, std::string_view host) {
  if (host.size() == name.size())
    return text::EqualsIgnoringCase(host, name);
  // Below it: a whole label more, never part of one.
  return host.size() > name.size() && host[host.size() - name.size() - 1] == '.' &&
         text::EqualsIgnoringCase(host.substr(host.size() - name.size()), name);
}

}  // namespace

bool noProxyMatches(std::string_view noProxy, std::string_view host, int port) {
  host = withoutTrailingDot(host);
  std::optional<address> hostAddress;
  // A host in brackets is an IPv6 address and never a name, even when malformed.
  const bool bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
  if (bracketed) {
    std::string_view inner = host.substr(1, host.size() - 2);
    // A zone ("%25eth0") says which interface, not which address.
    inner = inner.substr(0, inner.find('%'));
    hostAddress = parseAddress(inner);
  } else {
    hostAddress = parseAddress(host);
  }
  while (!noProxy.empty()) {
    std::size_t comma = noProxy.find(',');
    std::string_view item = trimBlanks(noProxy.substr(0, comma));
    noProxy = comma == std::string_view::npos ? std::string_view() : noProxy.substr(comma + 1);
    std::optional<entry> e = parseEntry(item);
    if (!e)
      continue;
    if (e->everyHost)
      return true;
    if (e->port != 0 && e->port != port)
      continue;
    if (e->block ? hostAddress && inBlock(*hostAddress, *e->block, e->prefix)
                 : !hostAddress && !bracketed && namesHost(e->name, host))
      return true;
  }
  return false;
}

}  // namespace http
