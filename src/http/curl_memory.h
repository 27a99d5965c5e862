// Starting libcurl and the TLS library under it, so that a failure of their allocations can
// be told apart from an answer that libcurl refuses with the same code, or from a TLS
// failure that OpenSSL reports in its own words.
#pragma once

#include <curl/curl.h>

#include <chrono>

#include "error/error.h"

namespace http {

// Done once: clears SSLKEYLOGFILE, so that no TLS secret is ever written to a file; routes
// OpenSSL's allocations, then c-ares's where libcurl resolves names with it, then libcurl's,
// through functions that note a failure; keeps OpenSSL from reading its configuration
// when libcurl starts it; and calls curl_global_init.
[[nodiscard]] CURLcode startCurl();

// Before the first TLS connection: reads OpenSSL's configuration (loadOpenSSLConfig) by
// `deadline`. Memory running out throws std::bad_alloc.
error::Status startTls(std::chrono::steady_clock::time_point deadline);

// Whether one of libcurl's or OpenSSL's allocations has failed. libcurl also reports a
// header line beyond its limit as CURLE_OUT_OF_MEMORY, with no memory short at all.
bool curlMemoryRanOut();

}  // namespace http
