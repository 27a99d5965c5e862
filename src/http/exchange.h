// One POST over libcurl, with the redirects it is sent on.
#pragma once

#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include "error/error.h"

namespace http {

// How much of an answer's body is kept for a failure text.
inline constexpr std::size_t kMaxAnswerBody = 2048;

// A 2xx answer: the message was taken.
struct Delivered {};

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

// What became of a POST: delivered, answered outside 2xx, or no answer (why, in one line,
// the secrets of the URLs and proxies replaced).
using Outcome = std::variant<Delivered, RefusedAnswer, error::Error>;

// POSTs `body` as JSON to `url` within `deadline`, following redirects itself. Only this
// starts libcurl, and only once the URL is found usable. Memory running out, this
// program's or libcurl's or OpenSSL's, throws std::bad_alloc.
Outcome Post(const std::string& url, std::string body,
             std::chrono::steady_clock::time_point deadline);

}  // namespace http
