// Checking a URL before anything is sent to it, and what of it is secret.
#pragma once

#include <string>
#include <vector>

#include "error/error.h"

namespace slack {

struct target {
  // The URL as given.
  std::string url;
  // "http" or "https".
  std::string scheme;
  // Scheme, host and port (when the URL names one): the only parts an error may show.
  std::string origin;
  // The pieces of the URL that no error text may show: the URL itself, its user
  // information, path, query and fragment, as written and decoded.
  std::vector<std::string> secrets;
};

// The URL's target when it is well formed and its scheme is http or https; otherwise what
// is wrong with it. A URL without a scheme is refused, not taken to be http. Throws
// std::bad_alloc when memory runs out.
error::Expected<target> parseTarget(std::string url);

// The secret pieces of a proxy setting: the setting itself and its user name and password.
// Throws std::bad_alloc when memory runs out.
std::vector<std::string> proxySecrets(const std::string& proxy);

}  // namespace slack
