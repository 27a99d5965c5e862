// Proxies and NO_PROXY where hosts are named, inside a private network and mount namespace
// whose name server answers, says "no such name", or never answers.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "slack/webhook.h"
#include "support/describe.h"
#include "support/env.h"
#include "support/netns.h"
#include "support/test_server.h"
#include "support/tinyproxy.h"

namespace {

using namespace std::chrono_literals;

class ProxyName : public support::PrivateWebhookTest {
 protected:
  void SetUp() override {
    PrivateWebhookTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    proxy_ = std::make_unique<support::Tinyproxy>(std::vector<int>{});
    ASSERT_EQ(proxy_->Problem(), "");
    AnswerLocally({"hooks.test", "a.hooks.test", "proxy.test", "xn--bcher-kva.test"});
    Names().Silent("silent-proxy.test");
  }

  error::Status post(const std::string& url, std::chrono::nanoseconds timeout = 5s) {
    return slack::WebhookClient{url, timeout}.Send("", "hello");
  }

  support::CleanNetworkEnv clean_;
  std::unique_ptr<support::Tinyproxy> proxy_;
};

// NO_PROXY names compared with the webhook's host name; the proxy is itself named.
TEST_F(ProxyName, NoProxyMatchesHostNames) {
  const std::string viaProxy = "http://proxy.test:" + std::to_string(proxy_->Port());
  const std::string dead = "http://127.0.0.1:" + std::to_string(support::RefusedPort());
  struct Case {
    std::string host;
    std::string noProxy;
    bool proxied;
  };
  const Case cases[] = {
      {"hooks.test", "", true},
      {"hooks.test", "hooks.test", false},
      {"a.hooks.test", ".hooks.test", false},
      {"a.hooks.test", "*.hooks.test", false},
      {"a.hooks.test", "ooks.test", true},
      {"HOOKS.test.", "hooks.TEST", false},
      {"hooks.test", "127.0.0.1, 127.0.0.0/8", true},
      {"hooks.test", "hooks.test:" + port(), false},
      {"hooks.test", "hooks.test:1", true},
      {"bücher.test", "bücher.test", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host + " with NO_PROXY=" + c.noProxy);
    support::ScopedEnv proxy("http_proxy", c.proxied ? viaProxy : dead);
    support::ScopedEnv noProxy("NO_PROXY", c.noProxy);
    const std::size_t before = server_.Requests().size();
    ASSERT_EQ(support::DescribeStatus(post("http://" + c.host + ":" + port() + "/hook")),
              "(success)");
    std::vector<support::Request> got = server_.Requests();
    ASSERT_EQ(got.size(), before + 1);
    std::string via = got.back().Header("Via").value_or("");
    EXPECT_EQ(via.find("tinyproxy") != std::string::npos, c.proxied) << via;
  }
}

// Each request of the exchange is decided on its own: a redirect to a host that NO_PROXY
// names goes direct, one to a host it does not goes through the proxy.
TEST_F(ProxyName, DecidesForEachRedirectAfresh) {
  server_.On("/to-a",
             support::Answer(307).Header("Location", "http://a.hooks.test:" + port() + "/hook"));
  server_.On("/to-plain",
             support::Answer(307).Header("Location", "http://hooks.test:" + port() + "/hook"));
  support::ScopedEnv proxy("http_proxy", "http://proxy.test:" + std::to_string(proxy_->Port()));
  support::ScopedEnv noProxy("no_proxy", "a.hooks.test");
  auto proxied = [](const support::Request& r) {
    return r.Header("Via").value_or("").find("tinyproxy") != std::string::npos;
  };
  ASSERT_EQ(support::DescribeStatus(post("http://hooks.test:" + port() + "/to-a")), "(success)");
  ASSERT_EQ(support::DescribeStatus(post("http://a.hooks.test:" + port() + "/to-plain")),
            "(success)");
  std::vector<support::Request> got = server_.Requests();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_TRUE(proxied(got[0]));
  EXPECT_FALSE(proxied(got[1]));
  EXPECT_FALSE(proxied(got[2]));
  EXPECT_TRUE(proxied(got[3]));
  for (const support::Request& r : got)
    EXPECT_EQ(r.method, "POST");
}

// A proxy whose name does not resolve, or whose name server never answers, is named as the
// failure's place, within the time limit.
TEST_F(ProxyName, AProxyNameThatDoesNotResolveIsTheProxysFailure) {
  const std::string origin = "Post \"http://hooks.test:" + port() + "\": ";
  {
    support::ScopedEnv proxy("http_proxy", "http://user:secret@missing-proxy.test:3128");
    // After the proxy's place the text is libcurl's, in the words of the libcurl at hand.
    const std::string got = support::DescribeStatus(post("http://hooks.test:" + port() + "/hook"));
    const std::string start = origin + "proxy missing-proxy.test:3128: " +
                              curl_easy_strerror(CURLE_COULDNT_RESOLVE_PROXY) + " (";
    EXPECT_EQ(got.substr(0, start.size()), start) << got;
    EXPECT_EQ(got.find("secret"), std::string::npos) << got;
  }
  support::ScopedEnv proxy("HTTPS_PROXY", "silent-proxy.test");
  const auto start = std::chrono::steady_clock::now();
  const std::string got =
      support::DescribeStatus(post("https://hooks.test:" + port() + "/hook", 700ms));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 650ms);
  EXPECT_LT(took, support::kLimitedLookupBound);
  EXPECT_EQ(got.rfind("Post \"https://hooks.test:" + port() +
                          "\": proxy silent-proxy.test:1080: Timeout was reached (Resolving "
                          "timed out after ",
                      0),
            0u)
      << got;
  EXPECT_TRUE(server_.Requests().empty());
}

}  // namespace
