// One POST over libcurl, with the redirects it is sent on.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "error/error.h"

namespace http {

// How much of an answer's body is kept for a failure text.
inline constexpr std::size_t kMaxAnswerBody = 2048;

// A final answer outside 2xx.
struct RefusedAnswer {
  long status = 0;
  // The first kMaxAnswerBody bytes of the body at most, as they came.
  std::string body;
  // The body was read to its end.
  bool whole = false;
  // The secret parts of every URL and proxy that the exchange used.
  std::vector<std::string> secrets;
};

// POSTs `body` as JSON to `url` within `deadline`, following redirects itself. Nothing on
// a 2xx answer; the answer when it is outside 2xx; otherwise why no answer came, the
// secrets of the URLs and proxies replaced. Only this starts libcurl, and only once the
// URL is found usable. Memory running out, this program's or libcurl's or OpenSSL's,
// throws std::bad_alloc.
error::Expected<std::optional<RefusedAnswer>> Post(const std::string& url, std::string body,
                                                   std::chrono::steady_clock::time_point deadline);

}  // namespace http
