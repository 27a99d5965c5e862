/*
 * Looks up a proxy setting for the target's scheme, drops it when the no-proxy list names the
 * target, and only then parses it. A malformed setting therefore fails only those requests that
 * would have used it. The setting is passed on unchanged: parsing serves to check it and to derive
 * the endpoint and the SOCKS flag.
 */
#include "http/proxy.h"

#include <curl/curl.h>

#include <new>
#include <optional>

#include "http/curl_handle.h"
#include "http/curl_internals.h"
#include "http/no_proxy.h"
#include "text/ascii.h"

namespace http {
namespace {

// The setting read through libcurl's URL API as libcurl reads it before it connects: a
// URL, taken to be http when it names no scheme, whose scheme says the kind of proxy (see
// curl_internals.h for its port and its credentials). The failure is the reason alone.
error::Expected<proxyChoice> readProxy(const std::string& setting) {
  urlHandle u = newUrl();
  // Without CURLU_NON_SUPPORT_SCHEME an unknown scheme would fail here with libcurl's general
  // reason, before the check below could name it.
  CURLUcode rc =
      setUrl(u.get(), CURLUPART_URL, setting, CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK)
    return error::Error{curl_url_strerror(rc)};

  proxyChoice choice;
  std::string scheme = urlPart(u.get(), CURLUPART_SCHEME);
  bool https = text::EqualsIgnoringCase(scheme, "https");
  for (const char* kind : {"socks", "socks4", "socks4a", "socks5", "socks5h"})
    choice.socks = choice.socks || text::EqualsIgnoringCase(scheme, kind);
  if (!https && !choice.socks && !text::EqualsIgnoringCase(scheme, "http"))
    return error::Error{"scheme \"" + scheme +
                        "\" is not http, https, socks4, socks4a, socks5 or socks5h"};
  if (https && (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_HTTPS_PROXY) == 0)
    return error::Error{"this libcurl cannot use an https proxy"};
  // Decoded only to see whether decoding works, as the result is dropped: a password holding "%0A"
  // fails here, while an absent user or password is fine.
  for (CURLUPart which : {CURLUPART_USER, CURLUPART_PASSWORD}) {
    char* raw = nullptr;
    rc = curl_url_get(u.get(), which, &raw, CURLU_URLDECODE);
    curlString owned(raw);
    if (rc == CURLUE_OUT_OF_MEMORY)
      throw std::bad_alloc();
    if (rc != CURLUE_OK && rc != CURLUE_NO_USER && rc != CURLUE_NO_PASSWORD)
      return error::Error{"its user name or password holds a percent-encoded control character"};
  }
  std::string port = urlPart(u.get(), CURLUPART_PORT);
  if (port.empty())
    port = https ? kHttpsProxyPort : kOtherProxyPort;
  choice.endpoint = urlPart(u.get(), CURLUPART_HOST) + ":" + port;
  choice.proxy = setting;
  return choice;
}

}  // namespace

error::Expected<proxyChoice> chooseProxy(const target& t, const io::EnvLookup& env) {
  std::optional<std::string> setting;
  const char* variable = nullptr;
  // The first name found wins and later ones are not looked up. `variable` is set together with
  // `setting`, so it is not null when the error below names it.
  auto take = [&](const char* name) {
    if (!setting && (setting = env(name)))
      variable = name;
  };
  if (t.scheme == "https") {
    take("https_proxy");
    take("HTTPS_PROXY");
  } else if (t.scheme == "http") {
    take("http_proxy");
    if (!env("REQUEST_METHOD"))
      take("HTTP_PROXY");
  }
  if (!setting)
    return proxyChoice{};
  std::optional<std::string> noProxy = env("no_proxy");
  // Presence decides, not content: an empty no_proxy still hides NO_PROXY, and an empty list
  // matches no host.
  if (!noProxy)
    noProxy = env("NO_PROXY");
  if (noProxy && noProxyMatches(*noProxy, t.host, t.port))
    return proxyChoice{};
  error::Expected<proxyChoice> choice = readProxy(*setting);
  if (!choice.ok())
    return error::Error{"invalid proxy URL in " + std::string(variable) + ": " +
                        choice.failure().text};
  return choice;
}

}  // namespace http
