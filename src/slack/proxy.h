// Which proxy a request goes through, taken from the usual environment variables.
#pragma once

#include <string>
#include <string_view>

#include "slack/environment.h"

namespace slack {

struct proxyChoice {
  // The proxy URL, or "" for a direct connection.
  std::string proxy;
  // The hosts reached directly even when a proxy is set (libcurl's NOPROXY list).
  std::string noProxy;
};

// For "https": https_proxy, else HTTPS_PROXY. For "http": http_proxy, else HTTP_PROXY
// unless REQUEST_METHOD is set (under CGI, HTTP_PROXY can come from a request's Proxy
// header). no_proxy, else NO_PROXY. ALL_PROXY is not used.
proxyChoice chooseProxy(std::string_view scheme, const envLookup& env);

}  // namespace slack
