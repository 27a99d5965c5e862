#include "http/openssl_config.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(ChooseOpenSSLConfig, LeavesOPENSSL_CONFToOpenSSLElseTakesTheFirstFileThatExists) {
  using opt = std::optional<std::string>;
  const std::vector<std::string> system = http::systemOpenSSLConfigs();
  ASSERT_EQ(system, (std::vector<std::string>{"/usr/lib/ssl/openssl.cnf",
                                              "/etc/pki/tls/openssl.cnf", "/etc/ssl/openssl.cnf"}));
  struct Case {
    bool confSet;
    std::string builtIn;
    std::set<std::string> present;
    opt want;
  };
  const Case cases[] = {
      {true, "/usr/lib/ssl/openssl.cnf", {"/usr/lib/ssl/openssl.cnf"}, std::nullopt},
      {false, "/usr/lib/ssl/openssl.cnf", {"/usr/lib/ssl/openssl.cnf"}, "/usr/lib/ssl/openssl.cnf"},
      // A statically linked OpenSSL built on Debian, on Fedora or Alpine.
      {false, "/usr/lib/ssl/openssl.cnf", {"/etc/pki/tls/openssl.cnf"}, "/etc/pki/tls/openssl.cnf"},
      {false, "/usr/lib/ssl/openssl.cnf", {"/etc/ssl/openssl.cnf"}, "/etc/ssl/openssl.cnf"},
      {false,
       "/usr/lib/ssl/openssl.cnf",
       {"/etc/pki/tls/openssl.cnf", "/etc/ssl/openssl.cnf"},
       "/etc/pki/tls/openssl.cnf"},
      // OpenSSL's own default comes first, wherever it is.
      {false,
       "/opt/ssl/openssl.cnf",
       {"/opt/ssl/openssl.cnf", "/etc/ssl/openssl.cnf"},
       "/opt/ssl/openssl.cnf"},
      {false, "", {"/etc/ssl/openssl.cnf"}, "/etc/ssl/openssl.cnf"},
      {false, "/usr/lib/ssl/openssl.cnf", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    auto exists = [&](const std::string& path) { return c.present.count(path) > 0; };
    EXPECT_EQ(http::chooseOpenSSLConfig(c.confSet, c.builtIn, system, exists), c.want);
  }
}

}  // namespace
