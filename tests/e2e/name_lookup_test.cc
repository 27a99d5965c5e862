// The real binary where the webhook is named by a host name: inside a private network and
// mount namespace whose name server answers, says "no such name", or never answers.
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

Timed hookcast(std::vector<std::string> args) {
  support::Invocation invocation;
  invocation.program = HOOKCAST_BINARY;
  invocation.args = std::move(args);
  invocation.env = support::QuietEnvironment();
  invocation.in = support::Stdin::kNull;
  const auto start = std::chrono::steady_clock::now();
  Timed t{support::RunChild(invocation), {}};
  t.took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(t.result.failure, "");
  EXPECT_FALSE(t.result.killed) << "the child ran out of time";
  EXPECT_EQ(t.result.signal, 0);
  return t;
}

class BinaryNameLookup : public support::PrivateNetworkTest {
 protected:
  void SetUp() override {
    PrivateNetworkTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    ASSERT_TRUE(server_.Running());
    server_.On("/hook", support::Answer(200, "ok"));
    Names().Answer("hooks.test", {"127.0.0.1"});
    Names().Silent("silent.test");
  }

  std::string port() const { return std::to_string(server_.Port()); }

  support::TestServer server_;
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
  EXPECT_LT(t.took, 1500ms);
  ASSERT_FALSE(Names().Queries().empty());
  EXPECT_EQ(Names().Queries()[0].name, "silent.test");
}

TEST_F(BinaryNameLookup, ANameThatDoesNotExistIsOneLineWithoutThePath) {
  const Timed t = hookcast({"--webhook", "http://missing.test:9/services/T/B/secret", "hi"});
  EXPECT_EQ(t.result.status, 1);
  EXPECT_EQ(t.result.out, "");
  EXPECT_EQ(t.result.err,
            "send failed: Post \"http://missing.test:9\": Couldn't resolve host name (Could not "
            "resolve host: missing.test)\n");
}

}  // namespace
