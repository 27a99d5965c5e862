/*
 * Reads the proxy settings through `env`, lower-case names first; a scheme other than http or
 * https gets no proxy but still gets the exclusion list.
 */
#include "slack/proxy.h"

namespace slack {

proxyChoice chooseProxy(std::string_view scheme, const envLookup& env) {
  proxyChoice choice;
  std::optional<std::string> proxy;
  if (scheme == "https") {
    proxy = env("https_proxy");
    // Only a missing value falls through: when `env` gives "" for https_proxy, HTTPS_PROXY is not
    // asked.
    if (!proxy)
      proxy = env("HTTPS_PROXY");
  } else if (scheme == "http") {
    proxy = env("http_proxy");
    if (!proxy && !env("REQUEST_METHOD"))
      proxy = env("HTTP_PROXY");
  }
  if (proxy)
    choice.proxy = std::move(*proxy);
  std::optional<std::string> no_proxy = env("no_proxy");
  if (!no_proxy)
    no_proxy = env("NO_PROXY");
  if (no_proxy)
    choice.noProxy = std::move(*no_proxy);
  return choice;
}

}  // namespace slack
