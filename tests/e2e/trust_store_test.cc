// The binary on a host whose /etc holds nothing but a trust store, at each place where a
// distribution keeps one, and no SSL_CERT_FILE or SSL_CERT_DIR: in a private mount
// namespace with an empty /etc, and, when it is statically linked, in an empty root. It
// finds the store and delivers over TLS to the local server, or, with none, says what it
// looked for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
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

// A trust store at one place of a layout: the authority as a bundle, or its hashed
// directory.
struct Placed {
  std::string from;
  std::string to;
};

// The authority at each place where a common distribution keeps its trust store.
std::vector<Placed> commonLayouts(const support::TestCA& ca) {
  return {
      {ca.HashedDir(), "/etc/ssl/certs"},
      {ca.CAFile(), "/etc/ssl/certs/ca-certificates.crt"},
      {ca.CAFile(), "/etc/pki/tls/certs/ca-bundle.crt"},
      {ca.CAFile(), "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem"},
      {ca.CAFile(), "/etc/ssl/ca-bundle.pem"},
      {ca.CAFile(), "/etc/ssl/cert.pem"},
  };
}

// What a TLS request says when no store is found, for a webhook at `url`.
std::string noTrustStoreLine(const std::string& url) {
  return "send failed: Post \"" + url.substr(0, url.find('/', 8)) +
         "\": no trust store found (none of /etc/ssl/certs, "
         "/etc/ssl/certs/ca-certificates.crt, /etc/pki/tls/certs/ca-bundle.crt, "
         "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem, /etc/ssl/ca-bundle.pem or "
         "/etc/ssl/cert.pem); set SSL_CERT_FILE to a bundle of the certificate "
         "authorities to trust\n";
}

// Copies `from` (a file, or the files of a directory, links followed) to `to`.
bool copyInto(const std::string& from, const fs::path& to) {
  std::error_code ec;
  fs::create_directories(fs::is_directory(from) ? to : to.parent_path(), ec);
  if (ec)
    return false;
  fs::copy(from, to, fs::copy_options::recursive, ec);
  return !ec;
}

using support::EmptyRoot;
using support::FindChroot;
using support::IsStaticallyLinked;

TEST(EmptyRoot, FindsTheTrustStoreOfEachCommonLayout) {
  if (!IsStaticallyLinked(HOOKCAST_BINARY))
    GTEST_SKIP() << "the binary is dynamically linked: it cannot run in an empty root";
  const std::string chroot = FindChroot();
  if (chroot.empty())
    GTEST_SKIP() << "no chroot command on PATH";
  if (::geteuid() != 0)
    GTEST_SKIP() << "chroot needs root";
  {
    EmptyRoot probe(HOOKCAST_BINARY);
    ASSERT_TRUE(probe.Ok());
    const support::ChildResult result = support::RunChild(probe.Run(chroot, {"--version"}));
    if (result.status != 0)
      GTEST_SKIP() << "chroot is not permitted here: " << result.err;
  }

  const support::TestCA ca;
  ASSERT_EQ(ca.Problem(), "");
  support::TestServer server(ca.CertFile(), ca.KeyFile());
  ASSERT_EQ(server.Problem(), "");
  server.On("/hook", support::SlackWebhook);

  const std::vector<Placed> cases = commonLayouts(ca);
  for (const Placed& c : cases) {
    SCOPED_TRACE(c.to);
    EmptyRoot root(HOOKCAST_BINARY);
    ASSERT_TRUE(root.Ok());
    ASSERT_TRUE(root.Place(c.from, c.to));
    const support::ChildResult result =
        support::RunChild(root.Run(chroot, {"--webhook", server.URL("/hook"), "m"}));
    EXPECT_FALSE(result.killed);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "ok\n");
    EXPECT_EQ(result.err, "");
  }
  EXPECT_EQ(server.Bodies().size(), cases.size());

  // With none, a TLS request fails before it connects; a plain one needs no store.
  EmptyRoot bare(HOOKCAST_BINARY);
  ASSERT_TRUE(bare.Ok());
  support::TestServer plain;
  ASSERT_EQ(plain.Problem(), "");
  plain.On("/hook", support::SlackWebhook);
  const support::ChildResult delivered =
      support::RunChild(bare.Run(chroot, {"--webhook", plain.URL("/hook"), "m"}));
  EXPECT_EQ(delivered.status, 0);
  EXPECT_EQ(delivered.out, "ok\n");
  EXPECT_EQ(plain.Bodies().size(), 1u);
  const std::string url = server.URL("/hook");
  const support::ChildResult result = support::RunChild(bare.Run(chroot, {"--webhook", url, "m"}));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, noTrustStoreLine(url));
  EXPECT_EQ(server.Bodies().size(), cases.size());
}

// A host's /etc, built for each case on an empty tmpfs in a private mount namespace.
class HostTrustStore : public support::PrivateNetworkTest {
 protected:
  void SetUp() override {
    PrivateNetworkTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    ASSERT_EQ(ca_.Problem(), "");
    ASSERT_EQ(private_.Problem(), "");
    ASSERT_NE(ca_.HashName(), "");
    ASSERT_NE(private_.HashName(), "");
    ASSERT_EQ(server_.Problem(), "");
    ASSERT_EQ(privateServer_.Problem(), "");
    server_.On("/hook", support::SlackWebhook);
    privateServer_.On("/hook", support::SlackWebhook);
  }

  support::ChildResult deliver(const support::TestServer& to) {
    support::Invocation invocation;
    invocation.program = HOOKCAST_BINARY;
    invocation.args = {"--webhook", to.URL("/hook"), "m"};
    invocation.env = support::QuietEnvironment();
    invocation.in = support::Stdin::kClosed;
    return support::RunChild(invocation);
  }

  // A public authority, as a distribution's bundle carries it, and an administrator's
  // private one, with a server signed by each.
  const support::TestCA ca_;
  const support::TestCA private_{"hookcast private test authority"};
  support::TestServer server_{ca_.CertFile(), ca_.KeyFile()};
  support::TestServer privateServer_{private_.CertFile(), private_.KeyFile()};
};

TEST_F(HostTrustStore, FindsTheTrustStoreOfEachCommonLayout) {
  for (const Placed& c : commonLayouts(ca_)) {
    SCOPED_TRACE(c.to);
    support::EmptyEtc etc;
    ASSERT_EQ(etc.Problem(), "");
    ASSERT_TRUE(copyInto(c.from, c.to));
    const support::ChildResult result = deliver(server_);
    EXPECT_FALSE(result.killed);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "ok\n");
    EXPECT_EQ(result.err, "");
  }
  EXPECT_EQ(server_.Bodies().size(), commonLayouts(ca_).size());

  support::EmptyEtc etc;
  ASSERT_EQ(etc.Problem(), "");
  const support::ChildResult result = deliver(server_);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, noTrustStoreLine(server_.URL("/hook")));
}

// Hashed entries in the certificate directory do not hide the bundle beside it: each
// authority is trusted where either half holds it.
TEST_F(HostTrustStore, UsesTheBundleAndTheHashedDirectoryTogether) {
  namespace fs = std::filesystem;
  struct Case {
    std::string name;
    std::function<bool()> build;  // lays out the store under the empty /etc
    bool privateTrusted;          // the private authority is in the store too
  };
  const std::string debianBundle = "/etc/ssl/certs/ca-certificates.crt";
  const Case cases[] = {
      // A link left behind by a copy from another image, under the name the authority's
      // own certificate is looked up by.
      {"dangling hash link",
       [&] {
         const bool placed = copyInto(ca_.CAFile(), debianBundle);
         std::error_code ec;
         fs::create_symlink("/usr/share/ca-certificates/gone.crt",
                            "/etc/ssl/certs/" + ca_.HashName(), ec);
         return placed && !ec;
       },
       false},
      {"unrelated hashed authority",
       [&] {
         return copyInto(ca_.CAFile(), debianBundle) &&
                copyInto(private_.HashedDir(), "/etc/ssl/certs");
       },
       true},
      // Fedora: /etc/ssl/certs is a link to the folder of the bundle, where an administrator
      // added a private authority under its hash name.
      {"Fedora layout with a private authority",
       [&] {
         std::error_code ec;
         fs::create_directories("/etc/ssl", ec);
         fs::create_directory_symlink("../pki/tls/certs", "/etc/ssl/certs", ec);
         return !ec && copyInto(ca_.CAFile(), "/etc/pki/tls/certs/ca-bundle.crt") &&
                copyInto(private_.HashedDir(), "/etc/pki/tls/certs");
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::EmptyEtc etc;
    ASSERT_EQ(etc.Problem(), "");
    ASSERT_TRUE(c.build());
    const support::ChildResult result = deliver(server_);
    EXPECT_FALSE(result.killed);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "ok\n");
    EXPECT_EQ(result.err, "");
    if (c.privateTrusted) {
      const support::ChildResult other = deliver(privateServer_);
      EXPECT_EQ(other.status, 0) << other.err;
      EXPECT_EQ(other.out, "ok\n");
    }
  }
  EXPECT_EQ(server_.Bodies().size(), std::size(cases));
  EXPECT_EQ(privateServer_.Bodies().size(), 2u);
}

}  // namespace
