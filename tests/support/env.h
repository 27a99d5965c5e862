// Environment changes that last for one scope.
#pragma once

#include <deque>
#include <optional>
#include <string>

namespace support {

// Sets (or, with nullopt, unsets) one environment variable and restores the old state
// when it goes out of scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Unsets, for its lifetime, every variable that steers the HTTP client (proxies, the CGI
// marker REQUEST_METHOD, the trust store), so that a test sees only what it sets itself.
class CleanNetworkEnv {
 public:
  CleanNetworkEnv();

 private:
  std::deque<ScopedEnv> guards_;
};

}  // namespace support
