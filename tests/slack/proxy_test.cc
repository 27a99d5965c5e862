#include "slack/proxy.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(ChooseProxy, FollowsTheUsualVariables) {
  struct Case {
    const char* scheme;
    std::map<std::string, std::string> env;
    std::string proxy, no_proxy;
  };
  const std::vector<Case> cases = {
      {"https", {}, "", ""},
      {"https", {{"https_proxy", "a"}, {"HTTPS_PROXY", "b"}}, "a", ""},
      {"https", {{"HTTPS_PROXY", "b"}, {"http_proxy", "c"}, {"ALL_PROXY", "d"}}, "b", ""},
      {"https", {{"http_proxy", "c"}, {"all_proxy", "d"}}, "", ""},
      {"http", {{"http_proxy", "a"}, {"HTTP_PROXY", "b"}, {"https_proxy", "c"}}, "a", ""},
      {"http", {{"HTTP_PROXY", "b"}}, "b", ""},
      // Under CGI a request's "Proxy:" header arrives as HTTP_PROXY.
      {"http", {{"HTTP_PROXY", "b"}, {"REQUEST_METHOD", "GET"}}, "", ""},
      {"http", {{"http_proxy", "a"}, {"REQUEST_METHOD", "GET"}}, "a", ""},
      {"https", {{"HTTPS_PROXY", "b"}, {"REQUEST_METHOD", "GET"}}, "b", ""},
      {"http", {{"no_proxy", "x"}, {"NO_PROXY", "y"}}, "", "x"},
      {"https", {{"NO_PROXY", "y"}, {"https_proxy", "a"}}, "a", "y"},
  };
  for (const Case& c : cases) {
    slack::envLookup env = [&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::nullopt : std::optional(it->second);
    };
    slack::proxyChoice got = slack::chooseProxy(c.scheme, env);
    EXPECT_EQ(got.proxy, c.proxy) << c.scheme << " case " << (&c - cases.data());
    EXPECT_EQ(got.noProxy, c.no_proxy) << c.scheme << " case " << (&c - cases.data());
  }
}

}  // namespace
