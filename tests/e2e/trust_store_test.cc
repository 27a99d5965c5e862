// A statically linked binary in an empty root: nothing but the executable and one CA
// bundle, at each place where a distribution keeps its trust store, and no SSL_CERT_FILE
// or SSL_CERT_DIR. It finds the store and delivers over TLS to the local server, or, with
// none, says what it looked for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/empty_root.h"
#include "support/process.h"
#include "support/slack_receiver.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"
#include "support/test_server.h"

namespace {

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
  ASSERT_EQ(ca.Error(), "");
  support::TestServer server(ca.CertFile(), ca.KeyFile());
  ASSERT_TRUE(server.Running());
  server.On("/hook", support::SlackWebhook);

  struct Case {
    std::string from;  // the authority as a bundle, or its hashed directory
    std::string to;
  };
  const Case cases[] = {
      {ca.HashedDir(), "/etc/ssl/certs"},
      {ca.CAFile(), "/etc/ssl/certs/ca-certificates.crt"},
      {ca.CAFile(), "/etc/pki/tls/certs/ca-bundle.crt"},
      {ca.CAFile(), "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem"},
      {ca.CAFile(), "/etc/ssl/ca-bundle.pem"},
      {ca.CAFile(), "/etc/ssl/cert.pem"},
  };
  for (const Case& c : cases) {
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
  EXPECT_EQ(server.Bodies().size(), std::size(cases));

  // With none, a TLS request fails before it connects; a plain one needs no store.
  EmptyRoot bare(HOOKCAST_BINARY);
  ASSERT_TRUE(bare.Ok());
  support::TestServer plain;
  ASSERT_TRUE(plain.Running());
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
  EXPECT_EQ(result.err,
            "send failed: Post \"" + url.substr(0, url.find('/', 8)) +
                "\": no trust store found (none of /etc/ssl/certs, "
                "/etc/ssl/certs/ca-certificates.crt, /etc/pki/tls/certs/ca-bundle.crt, "
                "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem, /etc/ssl/ca-bundle.pem or "
                "/etc/ssl/cert.pem); set SSL_CERT_FILE to a bundle of the certificate "
                "authorities to trust\n");
  EXPECT_EQ(server.Bodies().size(), std::size(cases));
}

}  // namespace
