// Whether NO_PROXY sends a request past the proxy, by the rules users know from other HTTP
// clients.
#pragma once

#include <string_view>

namespace http {

// Whether the list `noProxy` (NO_PROXY's value) names `host` on `port`, so that the
// request goes straight to it. `host` is a URL's host in ASCII form: a name, an IPv4
// address, or an IPv6 address in brackets; case and one trailing dot do not matter.
//
// The entries are separated by commas, with spaces and tabs around them ignored. "*" alone
// names every host. A name names itself and every name below it, written with or without
// a leading "." or "*." (one with non-ASCII characters in its ASCII form); an IPv4 or IPv6 address
// (the latter with or without brackets), or a block of them in CIDR notation, names the addresses
// in it and is never compared with names. An entry followed by ":port" (for IPv6, after the closing
// bracket) names that port only. Entries that are none of these name nothing. Throws std::bad_alloc
// when memory runs out.
bool noProxyMatches(std::string_view noProxy, std::string_view host, int port);

}  // namespace http
