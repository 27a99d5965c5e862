// The files a host's administrator, or a careless one, puts where hookcast reads its trust
// store and OpenSSL's configuration: named pipes that no one writes to, a pipe a shell
// makes (`<(cat ca.pem)`), a directory, a bundle of many megabytes. Each run ends within
// its --timeout with one line that names what ran out, or delivers; none blocks. Run in a
// private mount namespace, where /etc is built by the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/empty_root.h"
#include "support/netns.h"
#include "support/process.h"
#include "support/slack_receiver.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"
#include "support/test_server.h"

namespace {

namespace fs = std::filesystem;

// The webhook's path, which failure texts redact: nothing like the paths of the files.
constexpr const char* kPath = "/services/T0/B0/SECRET1234";

class HostFiles : public support::PrivateNetworkTest {
 protected:
  void SetUp() override {
    PrivateNetworkTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    ASSERT_EQ(ca_.Problem(), "");
    ASSERT_NE(ca_.HashName(), "");
    ASSERT_EQ(server_.Problem(), "");
    ASSERT_FALSE(dir_.Path().empty());
    server_.On(kPath, support::SlackWebhook);
  }

  // A named pipe at `path` that no one writes to.
  static bool pipeAt(const std::string& path) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    return ::mkfifo(path.c_str(), 0644) == 0;
  }

  // hookcast delivering to the TLS server with `env` added, its time bound far beyond the
  // --timeout given, so that a run that blocks is seen as killed; `pendingSignals` its limit
  // on queued signals when set.
  support::ChildResult deliver(const std::vector<std::string>& env, const char* timeout = "2",
                               std::optional<std::uint64_t> pendingSignals = std::nullopt) {
    support::Invocation invocation;
    invocation.program = HOOKCAST_BINARY;
    invocation.args = {"--timeout", timeout, "--webhook", server_.URL(kPath), "m"};
    invocation.env = support::QuietEnvironment();
    invocation.env.insert(invocation.env.end(), env.begin(), env.end());
    invocation.in = support::Stdin::kClosed;
    invocation.limit = std::chrono::seconds(20);
    invocation.pending_signals_limit = pendingSignals;
    return support::RunChild(invocation);
  }

  std::string prefix() const {
    const std::string url = server_.URL(kPath);
    return "send failed: Post \"" + url.substr(0, url.find('/', 8)) + "\": ";
  }

  const support::TestCA ca_;
  support::TestServer server_{ca_.CertFile(), ca_.KeyFile()};
  const support::TempDir dir_;
};

TEST_F(HostFiles, APipeNoOneWritesToEndsTheRunAtTheTimeLimitSayingWhatRanOut) {
  const std::string pipe = dir_.File("pipe");
  ASSERT_TRUE(pipeAt(pipe));
  const std::string hashed = dir_.File("hashed");
  ASSERT_TRUE(pipeAt(hashed + "/" + ca_.HashName()));
  const std::string including = dir_.Write(
      "including.cnf", "openssl_conf = openssl_init\n.include " + pipe + "\n[openssl_init]\n");
  ASSERT_NE(including, "");
  const std::string trust = "SSL_CERT_FILE=" + ca_.CAFile();
  struct Case {
    std::string name;
    std::vector<std::string> env;
    std::string reason;
  };
  const Case cases[] = {
      {"SSL_CERT_FILE",
       {"SSL_CERT_FILE=" + pipe},
       "the time limit ran out reading SSL_CERT_FILE (" + pipe + ")"},
      {"a hash link of SSL_CERT_DIR",
       {"SSL_CERT_DIR=" + hashed},
       "the time limit ran out reading an entry of the certificate directories (" + hashed + "/" +
           ca_.HashName() + ")"},
      {"OPENSSL_CONF",
       {"OPENSSL_CONF=" + pipe, trust},
       "the time limit ran out reading OPENSSL_CONF (" + pipe + ")"},
      {"a file OPENSSL_CONF includes",
       {"OPENSSL_CONF=" + including, trust},
       "the time limit ran out applying OPENSSL_CONF (" + including + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::EmptyEtc etc;
    ASSERT_EQ(etc.Problem(), "");
    const support::ChildResult result = deliver(c.env);
    EXPECT_FALSE(result.killed);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, prefix() + c.reason + "\n");
  }

  // The system's own configuration, where Debian keeps it (or what the file in OpenSSL's
  // folder includes, where that is a link to a file of the machine's own).
  support::EmptyEtc etc;
  ASSERT_EQ(etc.Problem(), "");
  ASSERT_TRUE(pipeAt("/etc/ssl/openssl.cnf"));
  const support::ChildResult result = deliver({trust});
  EXPECT_FALSE(result.killed);
  EXPECT_EQ(result.status, 1);
  const std::string reading = prefix() + "the time limit ran out reading the TLS configuration (/";
  const std::string applying =
      prefix() + "the time limit ran out applying the TLS configuration (/";
  EXPECT_TRUE(result.err.starts_with(reading) || result.err.starts_with(applying)) << result.err;
  EXPECT_TRUE(result.err.ends_with("/openssl.cnf)\n")) << result.err;
  EXPECT_TRUE(server_.Bodies().empty());
}

// With no signal to be queued, no timer can be made to break off what OpenSSL waits on while
// it applies the configuration: the configuration is applied on a thread of its own, and
// the run still ends at its --timeout.
TEST_F(HostFiles, WithNoTimerToBeHadAFileTheConfigurationIncludesStillEndsTheRunInTime) {
  const std::string pipe = dir_.File("pipe");
  ASSERT_TRUE(pipeAt(pipe));
  const std::string including = dir_.Write(
      "including.cnf", "openssl_conf = openssl_init\n.include " + pipe + "\n[openssl_init]\n");
  ASSERT_NE(including, "");
  support::EmptyEtc etc;
  ASSERT_EQ(etc.Problem(), "");
  const support::ChildResult result =
      deliver({"OPENSSL_CONF=" + including, "SSL_CERT_FILE=" + ca_.CAFile()}, "2", 0);
  EXPECT_FALSE(result.killed);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            prefix() + "the time limit ran out applying OPENSSL_CONF (" + including + ")\n");
  EXPECT_TRUE(server_.Bodies().empty());
}

TEST_F(HostFiles, WhatIsNoFileIsRefusedAndAHugeBundleEndsAtTheTimeLimit) {
  // Some 64 MB of certificates, which OpenSSL takes several seconds to parse.
  const std::string big = dir_.File("big.pem");
  {
    std::ifstream in(ca_.CAFile(), std::ios::binary);
    const std::string one((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(one.empty());
    std::string many;
    many.reserve(64 << 20);
    while (many.size() < (64u << 20))
      many += one;
    std::ofstream out(big, std::ios::binary);
    out << many;
    ASSERT_TRUE(out.good());
  }
  struct Case {
    std::string name;
    std::vector<std::string> env;
    std::string reason;
  };
  const Case cases[] = {
      {"a directory as SSL_CERT_FILE",
       {"SSL_CERT_FILE=" + dir_.Path()},
       "SSL_CERT_FILE (" + dir_.Path() + ") is not a regular file"},
      {"a device as OPENSSL_CONF",
       {"OPENSSL_CONF=/dev/zero", "SSL_CERT_FILE=" + ca_.CAFile()},
       "OPENSSL_CONF (/dev/zero) is not a regular file"},
      {"a huge bundle",
       {"SSL_CERT_FILE=" + big},
       "the time limit ran out reading SSL_CERT_FILE (" + big + ")"},
  };
  {
    // The C library reads the time zone's file when OpenSSL checks a certificate's dates.
    SCOPED_TRACE("a pipe over /etc/localtime");
    support::EmptyEtc etc;
    ASSERT_EQ(etc.Problem(), "");
    ASSERT_TRUE(pipeAt("/etc/localtime"));
    const support::ChildResult result = deliver({"SSL_CERT_FILE=" + ca_.CAFile()});
    EXPECT_FALSE(result.killed);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "ok\n");
  }
  {
    // The null device is how a configuration is named that holds nothing.
    SCOPED_TRACE("OPENSSL_CONF=/dev/null");
    const support::ChildResult result =
        deliver({"OPENSSL_CONF=/dev/null", "SSL_CERT_FILE=" + ca_.CAFile()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "ok\n");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::EmptyEtc etc;
    ASSERT_EQ(etc.Problem(), "");
    const auto start = std::chrono::steady_clock::now();
    const support::ChildResult result = deliver(c.env, "1");
    // Well past the limit of 1 s, and well short of what parsing the whole bundle takes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    EXPECT_FALSE(result.killed);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, prefix() + c.reason + "\n");
  }
  EXPECT_EQ(server_.Bodies().size(), 2u);
}

// Beside hashed directories that hold the authority, SSL_CERT_FILE is read only for what
// they lack: here never, so that a pipe no one writes to in its place is not waited on.
TEST_F(HostFiles, SslCertFileBesideHashedDirectoriesIsReadOnDemand) {
  const std::string pipe = dir_.File("pipe");
  ASSERT_TRUE(pipeAt(pipe));
  support::EmptyEtc etc;
  ASSERT_EQ(etc.Problem(), "");
  const support::ChildResult result =
      deliver({"SSL_CERT_FILE=" + pipe, "SSL_CERT_DIR=" + ca_.HashedDir()}, "5");
  EXPECT_FALSE(result.killed);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "ok\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(server_.Bodies().size(), 1u);
}

// `SSL_CERT_FILE=<(cat ca.pem)`, as shells write it: the pipe is read once and serves the
// connection to the second server after a 307 too, beside the host's hashed directory and
// with an empty /etc alike.
TEST_F(HostFiles, APipeFromTheShellServesEveryConnection) {
  support::TestServer first(ca_.CertFile(), ca_.KeyFile());
  ASSERT_EQ(first.Problem(), "");
  first.On("/moved", support::Answer(307, "moved").Header("Location", server_.URL(kPath)));
  for (const bool emptyEtc : {false, true}) {
    SCOPED_TRACE(emptyEtc ? "empty /etc" : "the host's /etc");
    std::optional<support::EmptyEtc> etc;
    if (emptyEtc) {
      etc.emplace();
      ASSERT_EQ(etc->Problem(), "");
    }
    support::Invocation invocation;
    invocation.program = "bash";
    invocation.args = {"-c",
                       "SSL_CERT_FILE=<(cat \"$1\") exec \"$2\" --webhook \"$3\" m",
                       "bash",
                       ca_.CAFile(),
                       HOOKCAST_BINARY,
                       first.URL("/moved")};
    invocation.env = support::QuietEnvironment();
    invocation.env.push_back("PATH=/usr/bin:/bin");
    invocation.in = support::Stdin::kClosed;
    const support::ChildResult result = support::RunChild(invocation);
    EXPECT_FALSE(result.killed);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "ok\n");
    EXPECT_EQ(result.err, "");
  }
  EXPECT_EQ(server_.Bodies(), (std::vector<std::string>(2, R"({"text":"m"})")));
}

// A pipe over the files the name lookup reads: the C library reads them on libcurl's
// resolver thread, which the time limit ends; the portable build's c-ares would read them on
// the run's own thread, and refuses a pipe before it starts.
TEST_F(HostFiles, APipeOverTheNameLookupsFilesEndsTheRunInTime) {
  support::TestServer plain;
  ASSERT_EQ(plain.Problem(), "");
  plain.On(kPath, support::SlackWebhook);
  const std::string url = "http://hooks.example:" + std::to_string(plain.Port()) + kPath;
  const bool portable = support::IsStaticallyLinked(HOOKCAST_BINARY);
  for (const char* file : {"/etc/resolv.conf", "/etc/nsswitch.conf"}) {
    SCOPED_TRACE(file);
    support::EmptyEtc etc;
    ASSERT_EQ(etc.Problem(), "");
    {
      std::ofstream("/etc/resolv.conf") << "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n";
      std::ofstream("/etc/nsswitch.conf") << "hosts: files dns\n";
    }
    ASSERT_EQ(::unlink(file), 0);
    ASSERT_TRUE(pipeAt(file));
    support::Invocation invocation;
    invocation.program = HOOKCAST_BINARY;
    invocation.args = {"--timeout", "2", "--webhook", url, "m"};
    invocation.env = support::QuietEnvironment();
    invocation.in = support::Stdin::kClosed;
    const support::ChildResult result = support::RunChild(invocation);
    EXPECT_FALSE(result.killed);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    const std::string prefix =
        "send failed: Post \"http://hooks.example:" + std::to_string(plain.Port()) + "\": ";
    if (portable) {
      EXPECT_EQ(result.err,
                prefix + "the name lookup's configuration (" + file + ") is not a regular file\n");
    } else {
      // libcurl's words, which name the name lookup.
      EXPECT_EQ(result.err.rfind(prefix, 0), 0u) << result.err;
      EXPECT_NE(result.err.find("Resolving timed out"), std::string::npos) << result.err;
    }
  }
  EXPECT_TRUE(plain.Bodies().empty());
}

}  // namespace
