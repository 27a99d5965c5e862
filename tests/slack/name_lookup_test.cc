// Send where the webhook is named by a host name, inside a private network and mount
// namespace whose name server answers, says "no such name", or never answers.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "slack/webhook.h"
#include "support/env.h"
#include "support/netns.h"
#include "support/test_server.h"

namespace {

using namespace std::chrono_literals;

std::string textOf(const error::Status& s) {
  return s.ok() ? "(success)" : s.failure().text;
}

class NameLookup : public support::PrivateWebhookTest {
 protected:
  void SetUp() override {
    PrivateWebhookTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    AnswerLocally({"hooks.test", "xn--bcher-kva.test"});
    Names().Silent("silent.test");
  }

  error::Status post(const std::string& url, std::chrono::nanoseconds timeout = 0s) {
    return slack::WebhookClient{url, timeout}.Send("", "hello");
  }

  support::CleanNetworkEnv clean_;
};

TEST_F(NameLookup, SendsToTheAddressOfTheName) {
  EXPECT_EQ(textOf(post("http://hooks.test:" + port() + "/hook")), "(success)");
  ASSERT_EQ(server_.Requests().size(), 1u);
  EXPECT_EQ(server_.Requests()[0].Header("Host"), "hooks.test:" + port());
}

TEST_F(NameLookup, ALookupThatGetsNoAnswerEndsAtTheTimeLimit) {
  server_.On("/moved", support::Answer(307).Header("Location", "http://silent.test:9/x"));
  struct Case {
    std::string url;
    std::chrono::milliseconds limit;
  };
  const Case cases[] = {
      {"http://silent.test:9/services/x", 300ms},
      {"http://silent.test:9/services/x", 1000ms},
      {"http://hooks.test:" + port() + "/moved", 1000ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + " " + std::to_string(c.limit.count()));
    const auto start = std::chrono::steady_clock::now();
    const std::string got = textOf(post(c.url, c.limit));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, c.limit - 50ms);
    EXPECT_LT(took, support::kLimitedLookupBound);
    EXPECT_EQ(
        got.rfind("Post \"http://silent.test:9\": Timeout was reached (Resolving timed out ", 0),
        0u)
        << got;
  }
}

TEST_F(NameLookup, ANameThatDoesNotExistFailsWithTheResolversReason) {
  // After the origin the text is libcurl's: its description of the failure, in the words of
  // the libcurl at hand, and its detail.
  const std::string got = textOf(post("http://missing.test:9/services/x?token=t"));
  const std::string start = std::string("Post \"http://missing.test:9\": ") +
                            curl_easy_strerror(CURLE_COULDNT_RESOLVE_HOST) + " (";
  EXPECT_EQ(got.substr(0, start.size()), start) << got;
  EXPECT_NE(got.find("missing.test)", start.size()), std::string::npos) << got;
}

// The name asked of the name server, the Host header and the certificate name are the
// ASCII form of a host with non-ASCII characters, for the webhook and each redirect.
TEST_F(NameLookup, ReachesAHostNameWithNonASCIICharactersByItsASCIIForm) {
  const std::string idn = "http://bücher.test:" + port();
  server_.On("/moved", support::Answer(307).Header("Location", idn + "/hook"));
  server_.On("/relative", support::Answer(308).Header("Location", "/hook"));
  struct Case {
    std::string url;
    std::vector<std::string> hosts;  // the Host header of each request
  };
  const std::string ascii = "xn--bcher-kva.test:" + port();
  const std::string plain = "hooks.test:" + port();
  const Case cases[] = {
      {idn + "/hook", {ascii}},
      {"http://BÜCHER.test:" + port() + "/hook", {ascii}},
      {"http://hooks.test:" + port() + "/moved", {plain, ascii}},
      {idn + "/relative", {ascii, ascii}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const std::size_t before = server_.Requests().size();
    EXPECT_EQ(textOf(post(c.url)), "(success)");
    const std::vector<support::Request> got = server_.Requests();
    ASSERT_EQ(got.size(), before + c.hosts.size());
    for (std::size_t i = 0; i < c.hosts.size(); ++i)
      EXPECT_EQ(got[before + i].Header("Host"), c.hosts[i]);
    EXPECT_EQ(got.back().method, "POST");
    EXPECT_EQ(got.back().target, "/hook");
  }
  for (const support::Query& q : Names().Queries())
    EXPECT_EQ(q.name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-."), std::string::npos)
        << q.name;
}

// A server may redirect to a host made of the webhook's secrets, in any case: the line
// shows it redacted, before the colon as after it.
TEST_F(NameLookup, ARedirectToAHostMadeOfTheTokenShowsNoSecret) {
  const std::string path = "/services/T0AAAAAAA/B0BBBBBBB/SECRETTOKEN1234XYZ";
  for (const char* host : {"SECRETTOKEN1234XYZ.invalid", "secrettoken1234xyz.invalid"}) {
    SCOPED_TRACE(host);
    server_.On(path, support::Answer(302).Header("Location", "http://" + std::string(host) + "/"));
    const std::string got = textOf(post("http://hooks.test:" + port() + path));
    EXPECT_EQ(got.rfind("Post \"http://[redacted].invalid\": ", 0), 0u) << got;
    EXPECT_EQ(got.find("1234"), std::string::npos) << got;
  }
}

TEST_F(NameLookup, AHostNameWithoutAnASCIIFormIsAnInvalidURL) {
  server_.On("/moved", support::Answer(302).Header("Location", "http://☃.test/next"));
  EXPECT_EQ(textOf(post("http://☃.test:" + port() + "/hook")),
            "invalid webhook URL: host name \"☃.test\" is not a valid internationalized domain "
            "name: string contains a disallowed character");
  EXPECT_EQ(textOf(post("http://hooks.test:" + port() + "/moved")),
            "Post \"http://hooks.test:" + port() +
                "\": redirect to an unusable URL: host name \"☃.test\" is not a valid "
                "internationalized domain name: string contains a disallowed character");
  EXPECT_EQ(server_.Requests().size(), 1u);
}

}  // namespace
