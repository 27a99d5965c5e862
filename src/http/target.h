// Checking a URL before anything is sent to it, and what of it is secret.
#pragma once

#include <string>
#include <vector>

#include "error/error.h"

namespace http {

struct target {
  // The URL that libcurl is given and sends as it stands: as written, except that a host
  // name with non-ASCII characters is in its ASCII form (`host`) and, for a redirect's
  // target, dot segments are removed.
  std::string url;
  // "http" or "https".
  std::string scheme;
  // The host that libcurl connects to: a name in ASCII form (as converted by asciiHost,
  // otherwise as written), or an IP address, IPv6 in brackets.
  std::string host;
  // Scheme, host and port (when the URL names one), the host as written: the only parts
  // an error may show.
  std::string origin;
  // The port that libcurl connects to: the URL's, else its scheme's.
  int port = 0;
  // The pieces of the URL that no error text may show: the URL itself, its user
  // information, path, query and fragment, as written and decoded, and the Basic
  // credentials made of the user information.
  std::vector<std::string> secrets;
};

// What becomes of the "." and ".." segments of a URL's path.
enum class dotSegments {
  kKept,     // the webhook's URL, sent as written
  kRemoved,  // a redirect's target, resolved as a reference is
};

// The URL's target when it is well formed, its scheme is http or https and its host name
// has an ASCII form; otherwise what is wrong with it. A URL without a scheme is refused,
// not taken to be http. Throws std::bad_alloc when memory runs out.
error::Expected<target> parseTarget(std::string url, dotSegments dots = dotSegments::kKept);

// Whether `to` is `from` moved from http to https: the same host, path and query, any port,
// the two compared in one normal form (the host in ASCII form and any case, dot segments
// resolved, the percent-encoding of unreserved characters decoded and the rest in
// upper-case hex). Throws std::bad_alloc when memory runs out.
bool movesToTls(const target& from, const target& to);

// The secret pieces of a proxy setting: the setting itself, its user name and password
// (as written and decoded) and the Basic credentials made of them.
// Throws std::bad_alloc when memory runs out.
std::vector<std::string> proxySecrets(const std::string& proxy);

}  // namespace http
