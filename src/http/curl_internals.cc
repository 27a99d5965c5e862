/*
 * Reads libcurl's result codes and informational texts for the cause of a failure. A line sets
 * only the signals of the first pattern it matches; what other lines set stays, so that
 * goAwayAfter() can weigh them together.
 */
#include "http/curl_internals.h"

#include <charconv>

namespace http {
namespace {

constexpr int kCurlTooLarge = 100;

// The number that follows `label` in `line`, or -1.
long numberAfter(std::string_view line, std::string_view label) {
  const std::size_t at = line.find(label);
  if (at == std::string_view::npos)
    return -1;
  long n = -1;
  const char* from = line.data() + at + label.size();
  // Parsing stops at the first non-digit: "3] OPENED stream" gives 3.
  if (std::from_chars(from, line.data() + line.size(), n).ec != std::errc())
    return -1;
  return n;
}

}  // namespace

bool headerTooLarge(CURLcode rc) {
  // True for a real shortage of memory too, so decide() asks curlMemoryRanOut() first.
  return rc == CURLE_OUT_OF_MEMORY || static_cast<int>(rc) == kCurlTooLarge;
}

void h2Signals::read(std::string_view line) {
  if (line.find("GOAWAY") != std::string_view::npos) {
    goAway = true;
    // With no number there, -1 keeps goAwayAfter() false.
    goAwayLast = numberAfter(line, "last_stream=");
  } else if (line.find("Using Stream ID: ") != std::string_view::npos) {
    openedStream = numberAfter(line, "Using Stream ID: ");
  } else if (line.rfind("[HTTP/2] [", 0) == 0 &&
             line.find("] OPENED stream") != std::string_view::npos) {
    openedStream = numberAfter(line, "[HTTP/2] [");
  } else if (line.find("REFUSED_STREAM") != std::string_view::npos) {
    // Tested before the cut stream: a line with both leaves cutStream as it was.
    refusedStream = true;
  } else if (line.find("HTTP/2 stream ") != std::string_view::npos &&
             (line.find(" closed") != std::string_view::npos ||
              line.find(" reset") != std::string_view::npos)) {
    cutStream = numberAfter(line, "HTTP/2 stream ");
  }
}

}  // namespace http
