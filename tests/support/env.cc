/*
 * Changes environment variables for one scope: the constructor saves the old value and the
 * destructor puts it back. CleanNetworkEnv holds one such guard for each name in its list.
 */
#include "support/env.h"

#include <stdlib.h>

namespace support {

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  if (const char* old = getenv(name_.c_str()))
    old_ = old;
  if (value)
    setenv(name_.c_str(), value->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  // Empty only when the variable was unset before; a variable set to "" is restored as "".
  if (old_)
    setenv(name_.c_str(), old_->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

CleanNetworkEnv::CleanNetworkEnv() {
  static const char* const kNames[] = {
      "http_proxy",   "HTTP_PROXY",     "https_proxy", "HTTPS_PROXY",    "all_proxy",
      "ALL_PROXY",    "no_proxy",       "NO_PROXY",    "REQUEST_METHOD", "SSL_CERT_FILE",
      "SSL_CERT_DIR", "CURL_CA_BUNDLE", "CURL_HOME",
  };
  for (const char* name : kNames)
    guards_.emplace_back(name, std::nullopt);
}

}  // namespace support
