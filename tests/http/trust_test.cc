/*
 * Follows the choice of certificate sources through its stages: finding a hashed directory and a
 * bundle file among candidates, merging them with SSL_CERT_FILE and SSL_CERT_DIR, and hooking a
 * bundle into an OpenSSL store so that it is read late. The inputs are literal names, temporary
 * directories and test authorities, so the certificates installed on the machine do not decide the
 * results.
 */
#include "http/trust.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

#include <cstdio>

#include <filesystem>
#include <map>

#include "http/bundle_on_demand.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"

namespace {

TEST(ChooseTrust, UsesTheSystemBundleAndItsHashedDirectoryTogether) {
  using opt = std::optional<std::string>;
  struct Case {
    opt file, dir;
    bool found;  // the system has a bundle
    bool hashed;
    opt bundle, dirs;
    bool onDemand;
  };
  // SSL_CERT_FILE takes the place of the system bundle. The system directory goes after
  // SSL_CERT_DIR, joined by a colon, except where both variables are set: then "d" stands alone.
  // The bundle is on demand just where it is the system's and there are directories to search
  // before it: case 0 qualifies, case 1 does not, because its unhashed directory is left out.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, true, true, "sysbundle", "sysdir", true},
      {std::nullopt, std::nullopt, true, false, "sysbundle", std::nullopt, false},
      {std::nullopt, std::nullopt, false, true, std::nullopt, "sysdir", false},
      {"f", std::nullopt, true, true, "f", "sysdir", false},
      {"f", std::nullopt, true, false, "f", "sysdir", false},
      {std::nullopt, "d1:d2", true, true, "sysbundle", "d1:d2:sysdir", true},
      {std::nullopt, "d", true, false, "sysbundle", "d:sysdir", true},
      {std::nullopt, "d", false, false, std::nullopt, "d:sysdir", false},
      {"f", "d", true, true, "f", "d", false},
      // Nothing on the system and nothing named: nothing to trust.
      {std::nullopt, std::nullopt, false, false, std::nullopt, std::nullopt, false},
      {"f", std::nullopt, false, false, "f", "sysdir", false},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> vars;
    if (c.file)
      vars["SSL_CERT_FILE"] = *c.file;
    if (c.dir)
      vars["SSL_CERT_DIR"] = *c.dir;
    // A name that is not in the map reads as unset, so the real environment of the process plays
    // no part.
    io::EnvLookup env = [&](const char* name) -> opt {
      auto it = vars.find(name);
      return it == vars.end() ? std::nullopt : opt(it->second);
    };
    // An empty bundle name means that the system has none. The directory is named even when it is
    // not hashed.
    http::trustStore got = http::chooseTrust(env, {"sysdir", c.found ? "sysbundle" : "", c.hashed});
    // The subtraction gives the row's index only because `c` is a reference into `cases`; a copy
    // would have an unrelated address.
    EXPECT_EQ(got.bundle, c.bundle) << "case " << (&c - cases.data());
    EXPECT_EQ(got.dirs, c.dirs) << "case " << (&c - cases.data());
    EXPECT_EQ(got.bundleOnDemand, c.onDemand) << "case " << (&c - cases.data());
  }
}

TEST(FindTrust, TakesTheFirstHashedDirectoryAndTheFirstBundleFile) {
  support::TempDir root;
  ASSERT_FALSE(root.Path().empty());
  const std::string plain = root.File("plain");
  const std::string hashed = root.File("hashed");
  const std::string none = root.File("none");
  for (const std::string& dir : {plain, hashed, root.File("folder.crt")})
    std::filesystem::create_directory(dir);
  root.Write("plain/ca.pem", "x");
  root.Write("hashed/1a2b3c4d.0", "x");
  root.Write("a.crt", "x");
  root.Write("b.crt", "x");
  root.Write("folder.crt/1a2b3c4d.0", "x");  // a directory where a bundle is looked for
  struct Case {
    std::vector<std::string> dirs, bundles;
    http::systemTrust want;
  };
  // Without a hashed candidate the first directory is still returned, even one that does not
  // exist, with `dirHashed` false: {none, plain} gives `none`. For the bundle, a missing path and
  // a directory are passed over, so b.crt wins and a.crt, later in the list, is not taken.
  const std::vector<Case> cases = {
      {{plain, hashed}, {root.File("a.crt")}, {hashed, root.File("a.crt"), true}},
      {{none, plain},
       {none, root.File("folder.crt"), root.File("b.crt"), root.File("a.crt")},
       {none, root.File("b.crt"), false}},
      {{none}, {none, root.File("folder.crt")}, {none, "", false}},
      {{}, {}, {"", "", false}},
  };
  for (const Case& c : cases) {
    const http::systemTrust got = http::findTrust(c.dirs, c.bundles);
    EXPECT_EQ(got.dir, c.want.dir) << "case " << (&c - cases.data());
    EXPECT_EQ(got.bundle, c.want.bundle) << "case " << (&c - cases.data());
    EXPECT_EQ(got.dirHashed, c.want.dirHashed) << "case " << (&c - cases.data());
  }
}

TEST(HasHashedEntries, LooksForHashNames) {
  struct Case {
    std::vector<const char*> files;
    bool hashed;
  };
  // A name counts when it is eight lowercase hex digits, a dot and a decimal number, the form in
  // which OpenSSL looks up certificates in a directory. The near misses include seven digits,
  // capitals and nothing after the dot. One matching file among others is enough.
  const std::vector<Case> cases = {
      {{}, false},
      {{"ca.pem", "README", "1a2b3c4d.pem", "1a2b3c4.0", "1A2B3C4D.0", "1a2b3c4d."}, false},
      {{"ca.pem", "1a2b3c4d.0"}, true},
      {{"0badf00d.12"}, true},
      {{"1a2b3c4d.r0"}, false},  // a revocation list, not a certificate
  };
  for (const Case& c : cases) {
    support::TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    for (const char* f : c.files)
      dir.Write(f, "x");
    EXPECT_EQ(http::hasHashedEntries(dir.Path()), c.hashed) << "case " << (&c - cases.data());
  }
  EXPECT_FALSE(http::hasHashedEntries("no such directory"));
}

// Whether the certificate in `file` verifies against `store`.
bool verifies(X509_STORE* store, const std::string& file) {
  FILE* in = std::fopen(file.c_str(), "r");
  if (in == nullptr)
    return false;
  X509* cert = PEM_read_X509(in, nullptr, nullptr, nullptr);
  std::fclose(in);
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  // X509_verify_cert returns 1 for success and may return a negative number on error, so it is
  // compared with 1 rather than tested for truth. The null checks come first because the calls
  // after them need both objects.
  const bool ok = cert != nullptr && ctx != nullptr &&
                  X509_STORE_CTX_init(ctx, store, cert, nullptr) == 1 && X509_verify_cert(ctx) == 1;
  // Both functions accept null, so the failure paths need no branches of their own. The context
  // does not own the certificate, which is freed separately.
  X509_STORE_CTX_free(ctx);
  X509_free(cert);
  return ok;
}

// The bundle is read only once a certificate is asked for that the directories lack, and
// from then on serves as well as they do.
TEST(BundleOnDemand, ReadsTheBundleOnlyForWhatTheDirectoriesLack) {
  const support::TestCA inDir;
  const support::TestCA inBundle("hookcast bundled test authority");
  ASSERT_EQ(inDir.Problem(), "");
  ASSERT_EQ(inBundle.Problem(), "");
  X509_STORE* store = X509_STORE_new();
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(http::addBundleOnDemand(store, inDir.HashedDir(), inBundle.CAFile()));
  // Adding the same sources a second time must succeed too, and the counts below stay at one and
  // two all the same.
  ASSERT_TRUE(http::addBundleOnDemand(store, inDir.HashedDir(), inBundle.CAFile()));
  // Counts the objects cached in the store. The pointer from get0 still belongs to the store and
  // must not be freed.
  auto held = [&] { return sk_X509_OBJECT_num(X509_STORE_get0_objects(store)); };

  EXPECT_TRUE(verifies(store, inDir.CertFile()));
  EXPECT_EQ(held(), 1);  // the directory's authority, and nothing of the bundle
  EXPECT_TRUE(verifies(store, inBundle.CertFile()));
  EXPECT_EQ(held(), 2);
  EXPECT_TRUE(verifies(store, inBundle.CertFile()));
  EXPECT_TRUE(verifies(store, inDir.CertFile()));
  X509_STORE_free(store);

  // A bundle that is not there adds nothing and breaks nothing.
  store = X509_STORE_new();
  ASSERT_NE(store, nullptr);
  // Adding succeeds although the path does not exist; the absence shows only when a certificate
  // that needs the bundle fails to verify.
  ASSERT_TRUE(http::addBundleOnDemand(store, inDir.HashedDir(), inBundle.CAFile() + ".missing"));
  EXPECT_FALSE(verifies(store, inBundle.CertFile()));
  EXPECT_TRUE(verifies(store, inDir.CertFile()));
  X509_STORE_free(store);
}

}  // namespace
