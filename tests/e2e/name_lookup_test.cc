// The real binary where the webhook is named by a host name: inside a private network and
// mount namespace whose name server answers, says "no such name", or never answers.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/netns.h"
#include "support/process.h"
#include "support/test_server.h"

namespace {

using namespace std::chrono_literals;

struct Timed {
  support::ChildResult result;
  std::chrono::steady_clock::duration took;
};

Timed hookcast(std::vector<std::string> args, std::vector<std::string> env = {}) {
  support::Invocation invocation;
  invocation.program = HOOKCAST_BINARY;
  invocation.args = std::move(args);
  invocation.env = support::QuietEnvironment();
  invocation.env.insert(invocation.env.end(), env.begin(), env.end());
  invocation.in = support::Stdin::kNull;
  const auto start = std::chrono::steady_clock::now();
  Timed t{support::RunChild(invocation), {}};
  t.took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(t.result.failure, "");
  EXPECT_FALSE(t.result.killed) << "the child ran out of time";
  EXPECT_EQ(t.result.signal, 0);
  return t;
}

class BinaryNameLookup : public support::PrivateWebhookTest {
 protected:
  void SetUp() override {
    PrivateWebhookTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    AnswerLocally({"hooks.test", "xn--bcher-kva.test"});
    Names().Silent("silent.test");
  }
};

TEST_F(BinaryNameLookup, DeliversToANameTheServerAnswers) {
  const Timed t = hookcast({"--webhook", "http://hooks.test:" + port() + "/hook", "hi"});
  EXPECT_EQ(t.result.status, 0);
  EXPECT_EQ(t.result.out, "ok\n");
  EXPECT_EQ(t.result.err, "");
  const std::vector<support::Request> got = server_.Requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Header("Host"), "hooks.test:" + port());
}

// The resolver's own wait (seconds, and tried again) does not outlast the time limit.
TEST_F(BinaryNameLookup, ANameServerThatNeverAnswersEndsTheRunAtTheTimeLimit) {
  const Timed t = hookcast({"--timeout", "1", "--webhook", "http://silent.test:9/x", "hi"});
  EXPECT_EQ(t.result.status, 1);
  EXPECT_EQ(t.result.out, "");
  EXPECT_EQ(t.result.err.rfind("send failed: Post \"http://silent.test:9\": ", 0), 0u)
      << t.result.err;
  EXPECT_EQ(t.result.err.find('\n'), t.result.err.size() - 1) << t.result.err;
  EXPECT_GE(t.took, 950ms);
  EXPECT_LT(t.took, support::kLimitedLookupBound);
  ASSERT_FALSE(Names().Queries().empty());
  EXPECT_EQ(Names().Queries()[0].name, "silent.test");
}

TEST_F(BinaryNameLookup, ANameThatDoesNotExistIsOneLineWithoutThePath) {
  const Timed t = hookcast({"--webhook", "http://missing.test:9/services/T/B/secret", "hi"});
  EXPECT_EQ(t.result.status, 1);
  EXPECT_EQ(t.result.out, "");
  // After the origin the text is libcurl's, in the words of the libcurl at hand.
  const std::string start = std::string("send failed: Post \"http://missing.test:9\": ") +
                            curl_easy_strerror(CURLE_COULDNT_RESOLVE_HOST) + " (";
  EXPECT_EQ(t.result.err.substr(0, start.size()), start) << t.result.err;
  EXPECT_EQ(t.result.err.find('\n'), t.result.err.size() - 1) << t.result.err;
  EXPECT_EQ(t.result.err.find("secret"), std::string::npos) << t.result.err;
}

// The program sets no locale, and the environment's makes no difference either.
TEST_F(BinaryNameLookup, DeliversToAHostNameWithNonASCIICharactersWhateverTheLocale) {
  for (const char* locale : {"LC_ALL=C", "LC_ALL=C.UTF-8", "LANG=en_US.ISO-8859-1"}) {
    SCOPED_TRACE(locale);
    const Timed t =
        hookcast({"--webhook", "http://bücher.test:" + port() + "/hook", "hi"}, {locale});
    EXPECT_EQ(t.result.status, 0);
    EXPECT_EQ(t.result.out, "ok\n");
    EXPECT_EQ(t.result.err, "");
    const std::vector<support::Request> got = server_.Requests();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().Header("Host"), "xn--bcher-kva.test:" + port());
    EXPECT_EQ(got.back().body, R"({"text":"hi"})");
  }
}

TEST_F(BinaryNameLookup, AHostNameWithoutAnASCIIFormIsAnInvalidURL) {
  const Timed t = hookcast({"--webhook", "http://☃.test:" + port() + "/hook", "hi"});
  EXPECT_EQ(t.result.status, 1);
  EXPECT_EQ(t.result.out, "");
  EXPECT_EQ(t.result.err,
            "send failed: invalid webhook URL: host name \"☃.test\" is not a valid "
            "internationalized domain name: string contains a disallowed character\n");
  EXPECT_TRUE(Names().Queries().empty());
  EXPECT_TRUE(server_.Requests().empty());
}

}  // namespace
