// Owning wrappers for the libcurl objects that the webhook client creates.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <new>
#include <string>

namespace http {

struct easyCleanup {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct slistCleanup {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct urlCleanup {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct stringCleanup {
  void operator()(char* s) const { curl_free(s); }
};

using easyHandle = std::unique_ptr<CURL, easyCleanup>;
using urlHandle = std::unique_ptr<CURLU, urlCleanup>;
using curlString = std::unique_ptr<char, stringCleanup>;

// One part of a parsed URL, or "" when the URL has none. Memory running out is thrown, to
// be caught where Send returns: a part lost to it could be a secret left unredacted.
inline std::string urlPart(CURLU* u, CURLUPart which, unsigned int flags = 0) {
  char* raw = nullptr;
  CURLUcode rc = curl_url_get(u, which, &raw, flags);
  if (rc == CURLUE_OUT_OF_MEMORY)
    throw std::bad_alloc();
  if (rc != CURLUE_OK)
    return std::string();
  curlString owned(raw);
  return std::string(raw);
}

// A header list that stays whole when an append fails.
class headerList {
 public:
  // False when memory ran out; the list is unchanged then.
  [[nodiscard]] bool append(const char* line) {
    curl_slist* grown = curl_slist_append(list_.get(), line);
    if (grown == nullptr)
      return false;
    list_.release();
    list_.reset(grown);
    return true;
  }
  curl_slist* get() const { return list_.get(); }

 private:
  std::unique_ptr<curl_slist, slistCleanup> list_;
};

}  // namespace http
