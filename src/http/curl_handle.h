// Owning wrappers for the libcurl objects that the webhook client creates.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <new>
#include <string>

namespace http {

// The deleter of a unique_ptr that holds a C library's object: it hands it to `release`.
template <auto release>
struct releasedBy {
  template <typename T>
  void operator()(T* p) const {
    release(p);
  }
};

using easyHandle = std::unique_ptr<CURL, releasedBy<curl_easy_cleanup>>;
using urlHandle = std::unique_ptr<CURLU, releasedBy<curl_url_cleanup>>;
using curlString = std::unique_ptr<char, releasedBy<curl_free>>;

// A new URL handle. Memory running out is thrown, as everywhere in URL handling: a part
// lost to it could be a secret left unredacted.
inline urlHandle newUrl() {
  urlHandle u(curl_url());
  if (!u)
    throw std::bad_alloc();
  return u;
}

// curl_url_set, memory running out thrown.
inline CURLUcode setUrl(CURLU* u, CURLUPart which, const std::string& text, unsigned int flags) {
  const CURLUcode rc = curl_url_set(u, which, text.c_str(), flags);
  if (rc == CURLUE_OUT_OF_MEMORY)
    throw std::bad_alloc();
  return rc;
}

// One part of a parsed URL, or "" when the URL has none; memory running out thrown.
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

// Sets options of `easy` in turn: after one fails, the rest are left alone, and `rc` says
// why it failed.
struct optionSetter {
  CURL* easy = nullptr;
  CURLcode rc = CURLE_OK;

  template <typename T>
  void operator()(CURLoption option, T value) {
    if (rc == CURLE_OK)
      rc = curl_easy_setopt(easy, option, value);
  }
};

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
  std::unique_ptr<curl_slist, releasedBy<curl_slist_free_all>> list_;
};

}  // namespace http
