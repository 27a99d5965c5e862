#include "http/proxy.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "support/env.h"

namespace {

using Env = std::vector<std::pair<const char*, std::string>>;

// What chooseProxy makes of `env` for a request to `url`, read from this process's real
// environment (empty variables count as unset there): "direct", the failure's text, or
// "<variable> <endpoint>", with " socks" for a SOCKS proxy; the variable is the one of
// `env` whose value the proxy is (each case gives each variable a value of its own).
std::string choose(const std::string& url, const Env& env) {
  support::CleanNetworkEnv clean;
  std::vector<std::unique_ptr<support::ScopedEnv>> set;
  for (const auto& [name, value] : env)
    set.push_back(std::make_unique<support::ScopedEnv>(name, value));
  error::Expected<http::target> t = http::parseTarget(url);
  if (!t.ok())
    return "bad test URL";
  error::Expected<http::proxyChoice> got = http::chooseProxy(t.value(), io::ProcessEnv);
  if (!got.ok())
    return got.failure().text;
  const http::proxyChoice& c = got.value();
  if (c.proxy.empty())
    return c.endpoint.empty() && !c.socks ? "direct" : "direct, but named";
  std::string variable;
  for (const auto& [name, value] : env) {
    if (value == c.proxy)
      variable = variable.empty() ? name : "(ambiguous test case)";
  }
  return variable + " " + c.endpoint + (c.socks ? " socks" : "");
}

TEST(ChooseProxy, FollowsTheUsualVariables) {
  struct Case {
    const char* url;
    Env env;
    const char* want;
  };
  const std::vector<Case> cases = {
      {"https://h.test/", {}, "direct"},
      {"https://h.test/", {{"https_proxy", "a"}, {"HTTPS_PROXY", "b"}}, "https_proxy a:1080"},
      {"https://h.test/",
       {{"HTTPS_PROXY", "b"}, {"http_proxy", "c"}, {"ALL_PROXY", "d"}},
       "HTTPS_PROXY b:1080"},
      {"https://h.test/", {{"http_proxy", "c"}, {"all_proxy", "d"}}, "direct"},
      {"http://h.test/",
       {{"http_proxy", "a"}, {"HTTP_PROXY", "b"}, {"https_proxy", "c"}},
       "http_proxy a:1080"},
      {"http://h.test/", {{"HTTP_PROXY", "b"}}, "HTTP_PROXY b:1080"},
      // Under CGI a request's "Proxy:" header arrives as HTTP_PROXY.
      {"http://h.test/", {{"HTTP_PROXY", "b"}, {"REQUEST_METHOD", "GET"}}, "direct"},
      {"http://h.test/", {{"http_proxy", "a"}, {"REQUEST_METHOD", "GET"}}, "http_proxy a:1080"},
      {"https://h.test/", {{"HTTPS_PROXY", "b"}, {"REQUEST_METHOD", "GET"}}, "HTTPS_PROXY b:1080"},
      // An empty variable is an unset one: the other spelling counts.
      {"https://h.test/", {{"https_proxy", ""}, {"HTTPS_PROXY", "b"}}, "HTTPS_PROXY b:1080"},
      {"http://h.test/", {{"http_proxy", ""}, {"HTTP_PROXY", "b"}}, "HTTP_PROXY b:1080"},
      {"http://h.test/", {{"http_proxy", "a"}, {"no_proxy", ""}, {"NO_PROXY", "h.test"}}, "direct"},
      {"http://h.test/",
       {{"http_proxy", "a"}, {"no_proxy", "other.test"}, {"NO_PROXY", "h.test"}},
       "http_proxy a:1080"},
      {"https://h.test/", {{"https_proxy", "a"}, {"NO_PROXY", "h.test"}}, "direct"},
      {"https://h.test:8443/",
       {{"https_proxy", "a"}, {"NO_PROXY", "h.test:443"}},
       "https_proxy a:1080"},
      {"https://h.test/", {{"https_proxy", "a"}, {"NO_PROXY", "h.test:443"}}, "direct"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases.data());
    EXPECT_EQ(choose(c.url, c.env), c.want);
  }
}

// A proxy that is set is used, or the request is not made: whatever libcurl would refuse or
// pass over is a failure that names the variable and the reason, and never the setting.
// What libcurl says of a proxy setting it cannot parse.
std::string curlURLText(const std::string& setting) {
  std::unique_ptr<CURLU, void (*)(CURLU*)> u(curl_url(), curl_url_cleanup);
  return curl_url_strerror(curl_url_set(u.get(), CURLUPART_URL, setting.c_str(),
                                        CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME));
}

TEST(ChooseProxy, RefusesSettingsThatLibcurlCannotUse) {
  struct Case {
    std::string setting;
    std::string want;  // after "http_proxy "
  };
  const std::string invalid = "invalid proxy URL in http_proxy: ";
  const std::string control = invalid +
                              "its user name or password holds a percent-encoded "
                              "control character";
  const std::vector<Case> cases = {
      {"proxy.test", "http_proxy proxy.test:1080"},
      {"http://u:p@proxy.test:3128/ignored?x", "http_proxy proxy.test:3128"},
      {"HTTPS://Proxy.test", "http_proxy Proxy.test:443"},
      {"socks5h://[::1]", "http_proxy [::1]:1080 socks"},
      {"socks4a://10.0.0.1:9", "http_proxy 10.0.0.1:9 socks"},
      {"socks://u@10.0.0.1", "http_proxy 10.0.0.1:1080 socks"},
      {"http://u%25:p%7f%20@proxy.test", "http_proxy proxy.test:1080"},
      {"http://u%00x:p@proxy.test", control},
      {"http://u:p%0a@proxy.test", control},
      {"http://u%0D:p@proxy.test", control},
      {"socks5://u:%1f@proxy.test", control},
      {"http://:%00@proxy.test", control},
      {"ftp://proxy.test",
       invalid + "scheme \"ftp\" is not http, https, socks4, socks4a, socks5 or socks5h"},
      {"socks6://proxy.test",
       invalid + "scheme \"socks6\" is not http, https, socks4, socks4a, socks5 or socks5h"},
      // Settings libcurl cannot parse: the reason is libcurl's, in the words of the libcurl
      // at hand (they vary by version).
      {"http://proxy.test:99999", ""},
      {"http://proxy.test:8o", ""},
      {"http://[bad", ""},
      {"http://pro xy.test", ""},
      {"http://:3128", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    EXPECT_EQ(choose("http://h.test/x", {{"http_proxy", c.setting}}),
              c.want.empty() ? invalid + curlURLText(c.setting) : c.want);
  }
  EXPECT_EQ(choose("https://h.test/x", {{"HTTPS_PROXY", "http://u%0a@proxy.test"}}),
            "invalid proxy URL in HTTPS_PROXY: its user name or password holds a "
            "percent-encoded control character");
  // A proxy that NO_PROXY passes over is not used, so nothing about it can fail.
  EXPECT_EQ(choose("http://h.test/x", {{"http_proxy", "ftp://p"}, {"NO_PROXY", "*"}}), "direct");
}

}  // namespace
