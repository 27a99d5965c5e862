// The host's OpenSSL configuration as administrators and distributions write it: sections
// that ask for an engine or a provider module, an include that is missing, and a lowest
// protocol version at the place where each common distribution keeps the file. Each run
// ends with "ok" or with the one-line TLS failure the policy asks for, never with a signal;
// a statically linked binary loads no module, and applies the sections after one it skips.
#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <openssl/tls1.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/empty_root.h"
#include "support/emulation.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"
#include "support/test_server.h"
#include "support/tls_front.h"

namespace {

// The folder of an OpenSSL_version() answer such as `ENGINESDIR: "/usr/lib/.../engines-3"`.
std::string quotedFolder(const char* answer) {
  const std::string text = answer;
  const std::size_t start = text.find('"');
  const std::size_t end = text.rfind('"');
  return start == std::string::npos || end <= start ? "" : text.substr(start + 1, end - start - 1);
}

const std::string kEngines = quotedFolder(OpenSSL_version(OPENSSL_ENGINES_DIR));
const std::string kModules = quotedFolder(OpenSSL_version(OPENSSL_MODULES_DIR));

// The GOST engine is packaged for some releases only (libengine-gost-openssl: Debian 12 has
// it, Debian 13 does not); where it is missing, the configuration that names it is left out
// and OpenSSLConfig.GOSTEngineOnTheHostGivesALineNotASignal is skipped, saying so.
bool haveGost() {
  return !kEngines.empty() && ::access((kEngines + "/gost.so").c_str(), R_OK) == 0;
}

// The administrator's policy: nothing older than TLS 1.3.
const std::string kPolicy =
    "[ssl_section]\nsystem_default = system_default_section\n"
    "[system_default_section]\nMinProtocol = TLSv1.3\n";

struct Config {
  std::string name;
  std::string text;
  // Whether MinProtocol = TLSv1.3 holds, so that a TLS 1.2 server is refused.
  bool policyHolds;
};

// Each asks for a module in a section before the policy's; the GOST engine's first, where
// `withGost`.
std::vector<Config> moduleConfigs(bool withGost) {
  std::vector<Config> configs = {
      {"GOST engine",
       "openssl_conf = openssl_init\n[openssl_init]\nengines = engine_section\n"
       "ssl_conf = ssl_section\n[engine_section]\ngost = gost_section\n[gost_section]\n"
       "engine_id = gost\ndynamic_path = " +
           kEngines + "/gost.so\ndefault_algorithms = ALL\n" + kPolicy,
       true},
      {"afalg engine",
       "openssl_conf = openssl_init\n[openssl_init]\nengines = engine_section\n"
       "ssl_conf = ssl_section\n[engine_section]\nafalg = afalg_section\n[afalg_section]\n"
       "dynamic_path = " +
           kEngines + "/afalg.so\ndefault_algorithms = ALL\n" + kPolicy,
       true},
      {"legacy provider, errors reported",
       "openssl_conf = openssl_init\nconfig_diagnostics = 1\n[openssl_init]\n"
       "providers = provider_sect\nssl_conf = ssl_section\n[provider_sect]\n"
       "default = default_sect\nlegacy = legacy_sect\n[default_sect]\nactivate = 1\n"
       "[legacy_sect]\nactivate = 1\n" +
           kPolicy,
       true},
      // The missing file is passed over; the rest applies.
      {"missing include",
       "openssl_conf = openssl_init\n.include /etc/crypto-policies/back-ends/missing.config\n"
       "[openssl_init]\nssl_conf = ssl_section\n" +
           kPolicy,
       true},
  };
  if (!withGost)
    configs.erase(configs.begin());
  return configs;
}

// A server that speaks TLS 1.3 and one that speaks no more than TLS 1.2, both answering
// /hook with 200.
class Servers {
 public:
  Servers()
      : modern_(ca_.CertFile(), ca_.KeyFile()),
        old_(ca_.CertFile(), ca_.KeyFile(), plain_.Port(), TLS1_2_VERSION) {
    modern_.On("/hook", support::Answer(200, "ok"));
    plain_.On("/hook", support::Answer(200, "ok"));
  }
  bool Ok() const {
    return ca_.Problem().empty() && modern_.Problem().empty() && plain_.Problem().empty() &&
           old_.Problem().empty();
  }
  const support::TestCA& CA() const { return ca_; }
  std::string Modern() const { return modern_.URL("/hook"); }
  std::string Old() const { return old_.URL() + "/hook"; }

 private:
  support::TestCA ca_;
  support::TestServer modern_;
  support::TestServer plain_;
  support::TlsFront old_;
};

// Runs `invocation` (its words end with the webhook URL's place) against both servers.
void expectPolicy(const Servers& servers, bool policyHolds,
                  const std::function<support::Invocation(const std::string& url)>& run) {
  {
    SCOPED_TRACE("TLS 1.3 server");
    const support::ChildResult r = support::RunChild(run(servers.Modern()));
    EXPECT_EQ(r.signal, 0);
    EXPECT_FALSE(r.killed);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ok\n");
    EXPECT_EQ(r.err, "");
  }
  SCOPED_TRACE("TLS 1.2 server");
  const std::string url = servers.Old();
  const support::ChildResult r = support::RunChild(run(url));
  EXPECT_EQ(r.signal, 0);
  EXPECT_FALSE(r.killed);
  if (!policyHolds) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ok\n");
    EXPECT_EQ(r.err, "");
    return;
  }
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  const std::string prefix = "send failed: Post \"" + url.substr(0, url.find('/', 8)) + "\": ";
  EXPECT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
  EXPECT_NE(r.err.find("SSL"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

// Runs hookcast with each configuration as OPENSSL_CONF against both servers.
void expectOnTheHost(const std::vector<Config>& configs) {
  ASSERT_FALSE(kEngines.empty());
  const Servers servers;
  ASSERT_TRUE(servers.Ok());
  const support::TempDir dir;
  for (const Config& c : configs) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.Write("openssl.cnf", c.text);
    ASSERT_NE(file, "");
    expectPolicy(servers, c.policyHolds, [&](const std::string& url) {
      support::Invocation invocation;
      invocation.program = HOOKCAST_BINARY;
      invocation.args = {"--webhook", url, "m"};
      invocation.env = support::QuietEnvironment();
      invocation.env.push_back("OPENSSL_CONF=" + file);
      invocation.env.push_back("SSL_CERT_FILE=" + servers.CA().CAFile());
      invocation.in = support::Stdin::kClosed;
      return invocation;
    });
  }
}

TEST(OpenSSLConfig, ModulesOnTheHostGiveALineNotASignal) {
  expectOnTheHost(moduleConfigs(false));
}

TEST(OpenSSLConfig, GOSTEngineOnTheHostGivesALineNotASignal) {
  if (!haveGost())
    GTEST_SKIP() << "the GOST engine (libengine-gost-openssl) is not installed: this release "
                    "does not package it";
  expectOnTheHost({moduleConfigs(true).front()});
}

// The configuration is read only once a request goes over TLS, and then applies as it would
// from the start: to the TLS connection a plain HTTP webhook redirects to as well.
TEST(OpenSSLConfig, AppliesAfterARedirectFromPlainHttp) {
  const Servers servers;
  ASSERT_TRUE(servers.Ok());
  support::TestServer redirect;
  ASSERT_EQ(redirect.Problem(), "");
  redirect.On("/modern", support::Answer(307, "moved").Header("Location", servers.Modern()));
  redirect.On("/old", support::Answer(307, "moved").Header("Location", servers.Old()));
  const support::TempDir dir;
  const std::string file =
      dir.Write("openssl.cnf",
                "openssl_conf = openssl_init\n[openssl_init]\nssl_conf = ssl_section\n" + kPolicy);
  ASSERT_NE(file, "");
  expectPolicy(servers, true, [&](const std::string& url) {
    support::Invocation invocation;
    invocation.program = HOOKCAST_BINARY;
    invocation.args = {"--webhook", redirect.URL(url == servers.Old() ? "/old" : "/modern"), "m"};
    invocation.env = support::QuietEnvironment();
    invocation.env.push_back("OPENSSL_CONF=" + file);
    invocation.env.push_back("SSL_CERT_FILE=" + servers.CA().CAFile());
    invocation.in = support::Stdin::kClosed;
    return invocation;
  });
}

TEST(EmptyRoot, SkipsModulesAndReadsEachDistributionsConfiguration) {
  if (!support::IsStaticallyLinked(HOOKCAST_BINARY))
    GTEST_SKIP() << "the binary is dynamically linked: it cannot run in an empty root";
  const std::string chroot = support::FindChroot();
  if (chroot.empty())
    GTEST_SKIP() << "no chroot command on PATH";
  if (::geteuid() != 0)
    GTEST_SKIP() << "chroot needs root";
  ASSERT_FALSE(kEngines.empty());
  ASSERT_FALSE(kModules.empty());
  const bool emulated = !support::EmulatorOf(HOOKCAST_BINARY).empty();
  const Servers servers;
  ASSERT_TRUE(servers.Ok());

  struct Case {
    std::string name;
    // The files of the root besides the trust store: path and content.
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> env;
    bool policyHolds;
  };
  std::vector<Case> cases;
  for (const Config& c : moduleConfigs(haveGost()))
    cases.push_back({c.name, {{"/usr/lib/ssl/openssl.cnf", c.text}}, {}, c.policyHolds});
  const std::string policy =
      "openssl_conf = openssl_init\n[openssl_init]\nssl_conf = ssl_section\n" + kPolicy;
  cases.push_back({"Debian", {{"/usr/lib/ssl/openssl.cnf", policy}}, {}, true});
  cases.push_back({"Fedora, crypto-policies",
                   {{"/etc/pki/tls/openssl.cnf",
                     "openssl_conf = openssl_init\n[openssl_init]\nssl_conf = ssl_module\n"
                     "[ssl_module]\nsystem_default = crypto_policy\n[crypto_policy]\n"
                     ".include = /etc/crypto-policies/back-ends/opensslcnf.config\n"},
                    {"/etc/crypto-policies/back-ends/opensslcnf.config",
                     "CipherString = @SECLEVEL=2:kEECDH:kRSA:kEDH:kPSK:kDHEPSK:kECDHEPSK:-aDSS\n"
                     "MinProtocol = TLSv1.3\n"}},
                   {},
                   true});
  cases.push_back({"Alpine, Arch, openSUSE", {{"/etc/ssl/openssl.cnf", policy}}, {}, true});
  cases.push_back({"OPENSSL_CONF wins",
                   {{"/etc/ssl/openssl.cnf", policy},
                    {"/etc/ssl/mine.cnf", "openssl_conf = openssl_init\n[openssl_init]\n"}},
                   {"OPENSSL_CONF=/etc/ssl/mine.cnf"},
                   false});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::EmptyRoot root(HOOKCAST_BINARY);
    ASSERT_TRUE(root.Ok());
    ASSERT_TRUE(root.Place(servers.CA().CAFile(), "/etc/ssl/certs/ca-certificates.crt"));
    // What a program that loads modules would load: the engines and the provider module,
    // with the host's libcrypto and C library beside them.
    // (ldd, which finds those libraries, cannot read a program of another processor's: under
    // emulation the root holds no modules, and a configuration naming one names a file that
    // is not there.)
    std::vector<std::string> modules = {kEngines + "/afalg.so", kModules + "/legacy.so"};
    if (haveGost())
      modules.push_back(kEngines + "/gost.so");
    if (emulated)
      modules.clear();
    for (const std::string& module : modules)
      ASSERT_TRUE(root.PlaceWithLibraries(module)) << module;
    for (const auto& [path, content] : c.files)
      ASSERT_TRUE(root.Write(path, content)) << path;
    expectPolicy(servers, c.policyHolds, [&](const std::string& url) {
      return root.Run(chroot, {"--webhook", url, "m"}, c.env);
    });
  }
}

}  // namespace
