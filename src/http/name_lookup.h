// Host names looked up as the C library looks them up, where libcurl's own resolver would
// not: the order and the actions of the hosts line of nsswitch.conf, and the wait and the
// tries of resolv.conf's options, for a libcurl that resolves names with c-ares.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/curl_handle.h"
#include "http/proxy.h"
#include "http/target.h"

namespace http {

// One source of the hosts line, with what each answer of it does next.
struct hostSource {
  enum class kind {
    kFiles,
    kDns,
    kUnavailable,  // a module that is not built in (resolve, myhostname, mdns4, ...)
  };
  kind from = kind::kUnavailable;
  // For each answer, SUCCESS, NOTFOUND, UNAVAIL and TRYAGAIN in this order: whether it
  // ends the lookup ("return") or goes on to the next source ("continue").
  bool returns[4] = {true, false, false, false};
};

// The sources of the hosts line of the text of an nsswitch.conf, in order: the first such
// line, or the C library's default where there is none.
std::vector<hostSource> hostSources(std::string_view nsswitchConf);

// How long DNS waits for an answer and how many times it asks, as the C library takes them
// from resolv.conf's options and then from RES_OPTIONS (null when unset).
struct dnsTries {
  int timeoutMs = 5000;
  int tries = 2;
};
dnsTries readDnsTries(std::string_view resolvConf, const char* resOptions);

// A name that could not be looked up, in libcurl's code and words for it.
struct lookupFailure {
  CURLcode code = CURLE_COULDNT_RESOLVE_HOST;
  std::string detail;
  // The name was the proxy's.
  bool atProxy = false;
};

// Where libcurl resolves names with c-ares: looks up each name that libcurl would look up
// for a request to `t` through `proxy`, as the C library would, by the deadline, and hands
// libcurl the addresses (CURLOPT_RESOLVE, through `pins`). Elsewhere libcurl asks the C
// library itself, and this does nothing. Throws std::bad_alloc when memory runs out.
[[nodiscard]] std::optional<lookupFailure> pinAddresses(
    CURL* easy, headerList& pins, const target& t, const proxyChoice& proxy,
    std::chrono::steady_clock::time_point deadline);

}  // namespace http
