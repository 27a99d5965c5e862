// hookcast writes no file: SSLKEYLOGFILE, which makes libcurl write the TLS session secrets
// out, is not honoured.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/process.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"
#include "support/test_server.h"

namespace {

TEST(KeyLog, AnHTTPSDeliveryWritesNoFileWhereSSLKEYLOGFILESays) {
  const support::TestCA ca;
  ASSERT_EQ(ca.Problem(), "");
  support::TestServer server(ca.CertFile(), ca.KeyFile());
  ASSERT_EQ(server.Problem(), "");
  server.On("/hook", support::Answer(200, "ok"));
  const support::TempDir keys;
  ASSERT_FALSE(keys.Path().empty());
  // A folder that does not exist yet, too: nothing is made there either.
  for (const std::string& file : {keys.File("keys.log"), keys.File("new/keys.log")}) {
    SCOPED_TRACE(file);
    support::Invocation invocation;
    invocation.program = HOOKCAST_BINARY;
    invocation.args = {"--webhook", server.URL("/hook"), "m"};
    invocation.env = support::QuietEnvironment();
    invocation.env.push_back("SSL_CERT_FILE=" + ca.CAFile());
    invocation.env.push_back("SSLKEYLOGFILE=" + file);
    invocation.in = support::Stdin::kClosed;
    const support::ChildResult r = support::RunChild(invocation);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ok\n");
    EXPECT_TRUE(std::filesystem::is_empty(keys.Path()));
  }
  EXPECT_EQ(server.Bodies().size(), 2u);
}

}  // namespace
