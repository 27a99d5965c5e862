// Starting libcurl so that a failure of its own allocations can be told apart from an
// answer that libcurl refuses with the same code.
#pragma once

#include <curl/curl.h>

namespace slack {

// curl_global_init, done once; libcurl's allocations go through functions that note a
// failure.
CURLcode startCurl();

// Whether one of libcurl's allocations has failed. libcurl also reports a header line
// beyond its limit as CURLE_OUT_OF_MEMORY, with no memory short at all.
bool curlMemoryRanOut();

}  // namespace slack
