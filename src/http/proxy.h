// Which proxy a request goes through, taken from the usual environment variables, and
// whether libcurl can use it.
#pragma once

#include <string>

#include "error/error.h"
#include "http/target.h"
#include "io/environment.h"

namespace http {

struct proxyChoice {
  // The proxy setting as found, or "" for a direct connection.
  std::string proxy;
  // The proxy's host and port as libcurl reaches them: all that an error may show of it.
  std::string endpoint;
  // A SOCKS proxy, which takes no CONNECT request; otherwise an http or https one.
  bool socks = false;
};

// The proxy for a request to `t`. For https: https_proxy, else HTTPS_PROXY. For http:
// http_proxy, else HTTP_PROXY unless REQUEST_METHOD is set (under CGI, HTTP_PROXY can come
// from a request's Proxy header). ALL_PROXY is not used. A direct connection when none is
// set or when no_proxy, else NO_PROXY, names the host (noProxyMatches). A proxy setting that
// libcurl would refuse, or pass over without a word and connect directly, is a failure that
// names the variable and the reason and shows nothing of the setting. Throws std::bad_alloc
// when memory runs out.
error::Expected<proxyChoice> chooseProxy(const target& t, const io::EnvLookup& env);

}  // namespace http
