/*
 * Forwards libcurl's allocations to the C library and raises a flag when one fails. Nothing lowers
 * it, so it tells of any failure so far, not of the latest transfer.
 */
#include "slack/curl_memory.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>

namespace slack {
namespace {

// Set from libcurl's threads too (the name resolver).
std::atomic<bool> ranOut{false};

template <typename T>
T* noted(T* p, bool wanted) {
  // Null for a zero size, as malloc(0) may return, is no failure.
  if (p == nullptr && wanted)
    ranOut.store(true, std::memory_order_relaxed);
  return p;
}

void* curlMalloc(size_t size) {
  return noted(malloc(size), size > 0);
}

void curlFree(void* p) {
  free(p);
}

void* curlRealloc(void* p, size_t size) {
  return noted(realloc(p, size), size > 0);
}

char* curlStrdup(const char* s) {
  return noted(strdup(s), true);
}

void* curlCalloc(size_t count, size_t size) {
  return noted(calloc(count, size), count > 0 && size > 0);
}

}  // namespace

CURLcode startCurl() {
  // A failed start is kept too: later calls return the same code.
  static const CURLcode started = curl_global_init_mem(CURL_GLOBAL_DEFAULT, curlMalloc, curlFree,
                                                       curlRealloc, curlStrdup, curlCalloc);
  return started;
}

bool curlMemoryRanOut() {
  return ranOut.load(std::memory_order_relaxed);
}

}  // namespace slack
