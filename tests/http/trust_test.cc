/*
 * Checks which certificate authorities get trusted, from the choice of files down to real OpenSSL
 * verification. The early tests cover the choice, with environment variables faked by a map and
 * system files laid out in temporary directories. The later ones give such a choice and a deadline
 * to a runCertificates, call prepare() first, then fill() an X509_STORE and verify certificates
 * against it. Trouble with an up-front bundle comes back from prepare(), while trouble met during
 * a lookup makes verification fail and leaves its reason in failure().
 */
#include "http/trust.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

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
    // Expected result, where nullopt means that source is not used at all. The system directory is
    // added after a named one, as in "d:sysdir", but with both variables set the result is just
    // "f" and "d", with nothing of the system's.
    opt bundle, dirs;
    // Expected only where there is a bundle and the directories come first: either SSL_CERT_DIR is
    // set or the system directory is hashed. With "f" alone and an unhashed "sysdir" it is false,
    // although "sysdir" is still listed.
    bool onDemand;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, true, true, "sysbundle", "sysdir", true},
      {std::nullopt, std::nullopt, true, false, "sysbundle", std::nullopt, false},
      {std::nullopt, std::nullopt, false, true, std::nullopt, "sysdir", false},
      // SSL_CERT_FILE after hashed directories is read on demand, as the system's bundle is.
      {"f", std::nullopt, true, true, "f", "sysdir", true},
      {"f", std::nullopt, true, false, "f", "sysdir", false},
      {std::nullopt, "d1:d2", true, true, "sysbundle", "d1:d2:sysdir", true},
      {std::nullopt, "d", true, false, "sysbundle", "d:sysdir", true},
      {std::nullopt, "d", false, false, std::nullopt, "d:sysdir", false},
      {"f", "d", true, true, "f", "d", true},
      {"f", "d", false, false, "f", "d", true},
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
    // Looks only in this case's map, so variables set in the real environment cannot change the
    // outcome. An absent name gives nullopt, which differs from a variable set to an empty text.
    io::EnvLookup env = [&](const char* name) -> opt {
      auto it = vars.find(name);
      return it == vars.end() ? std::nullopt : opt(it->second);
    };
    // A system without a bundle is passed as an empty path, the same form findTrust is expected to
    // return below.
    http::trustStore got = http::chooseTrust(env, {"sysdir", c.found ? "sysbundle" : "", c.hashed});
    // The subtraction gives the row's index for the message; it works because c is a reference
    // into the vector, not a copy.
    EXPECT_EQ(got.bundle, c.bundle) << "case " << (&c - cases.data());
    EXPECT_EQ(got.dirs, c.dirs) << "case " << (&c - cases.data());
    EXPECT_EQ(got.bundleOnDemand, c.onDemand) << "case " << (&c - cases.data());
    EXPECT_EQ(got.bundleNamed, c.file.has_value()) << "case " << (&c - cases.data());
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
  // The second row holds most of the rules. No directory is hashed, so the first one listed is
  // returned even though it does not exist. Among the bundles, the missing path and the directory
  // folder.crt are passed over, and b.crt wins over a.crt because list order counts, not name
  // order.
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
  // A matching name is eight lower-case hex digits, a dot and a decimal number. The second row
  // misses by one detail each time: another suffix, seven digits, upper case, or no number after
  // the dot. One match among other files is enough, and the number may have several digits.
  const std::vector<Case> cases = {
      {{}, false},
      {{"ca.pem", "README", "1a2b3c4d.pem", "1a2b3c4.0", "1A2B3C4D.0", "1a2b3c4d."}, false},
      {{"ca.pem", "1a2b3c4d.0"}, true},
      {{"0badf00d.12"}, true},
      {{"1a2b3c4d.r0"}, false},  // a revocation list, not a certificate
  };
  for (const Case& c : cases) {
    // A fresh directory for each row, so that a hashed name from one cannot make the next one
    // pass.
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
  // The null checks come first, so a file without a readable certificate gives false instead of
  // reaching OpenSSL. No intermediates are passed, so the issuer has to come from the store.
  // X509_verify_cert can also return a negative value on error, hence the comparison with 1.
  const bool ok = cert != nullptr && ctx != nullptr &&
                  X509_STORE_CTX_init(ctx, store, cert, nullptr) == 1 && X509_verify_cert(ctx) == 1;
  // The context goes first because it refers to the certificate. Both calls accept null, so the
  // failed cases need no branch of their own.
  X509_STORE_CTX_free(ctx);
  X509_free(cert);
  return ok;
}

// A generous limit for reads that are expected to finish, and the upper bound on the time the pipe
// test may take.
constexpr auto kSoon = std::chrono::seconds(30);

// The bundle is read only once a certificate is asked for that the directories lack, and
// from then on serves as well as they do.
TEST(RunCertificates, ReadsTheBundleOnlyForWhatTheDirectoriesLack) {
  // Two separate authorities, one offered only by the hashed directory and one only by the bundle,
  // so each verification shows which source was used.
  const support::TestCA inDir;
  const support::TestCA inBundle("hookcast bundled test authority");
  ASSERT_EQ(inDir.Problem(), "");
  ASSERT_EQ(inBundle.Problem(), "");
  const auto deadline = std::chrono::steady_clock::now() + kSoon;
  http::runCertificates run({inBundle.CAFile(), inDir.HashedDir(), true, true}, "SSL_CERT_FILE",
                            deadline);
  ASSERT_TRUE(run.prepare().ok());
  X509_STORE* store = X509_STORE_new();
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(run.fill(store));
  // Filling the same store again must succeed and double nothing, which the count of 1 below
  // confirms.
  ASSERT_TRUE(run.fill(store));
  // Counts the objects the store holds in memory. Directory entries are loaded when a lookup needs
  // them, so the count shows what has been read so far.
  auto held = [&] { return sk_X509_OBJECT_num(X509_STORE_get0_objects(store)); };

  EXPECT_TRUE(verifies(store, inDir.CertFile()));
  EXPECT_EQ(held(), 1);  // the directory's authority, and nothing of the bundle
  EXPECT_TRUE(verifies(store, inBundle.CertFile()));
  EXPECT_EQ(held(), 2);
  EXPECT_TRUE(verifies(store, inBundle.CertFile()));
  EXPECT_TRUE(verifies(store, inDir.CertFile()));
  X509_STORE_free(store);
  EXPECT_EQ(run.failure(), std::nullopt);

  // The system's bundle that is not there adds nothing and breaks nothing.
  http::runCertificates gone({inBundle.CAFile() + ".missing", inDir.HashedDir(), true, false},
                             "the system's CA bundle", deadline);
  ASSERT_TRUE(gone.prepare().ok());
  store = X509_STORE_new();
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(gone.fill(store));
  EXPECT_FALSE(verifies(store, inBundle.CertFile()));
  EXPECT_TRUE(verifies(store, inDir.CertFile()));
  X509_STORE_free(store);
}

// What SSL_CERT_FILE names is read once for the run, so that a pipe serves every
// connection, and a file that cannot serve is refused with its reason.
TEST(RunCertificates, ReadsTheBundleOnceAndRefusesWhatIsNoFile) {
  const support::TestCA ca;
  ASSERT_EQ(ca.Problem(), "");
  support::TempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  const std::string pipe = dir.File("pipe");
  // What is read from a pipe is gone from it, so a bundle given this way has to be kept in memory
  // after the first read.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const auto deadline = std::chrono::steady_clock::now() + kSoon;
  http::runCertificates run({pipe, std::nullopt, false, true}, "SSL_CERT_FILE", deadline);
  // The writer comes after the pipe is opened, as a shell's `<(cat ca.pem)` may.
  std::thread writer([&] {
    // Opening a pipe for writing blocks until a reader opens the other end, so this needs a thread
    // of its own while prepare() reads.
    std::ifstream in(ca.CAFile(), std::ios::binary);
    std::ofstream out(pipe, std::ios::binary);
    out << in.rdbuf();
  });
  const error::Status prepared = run.prepare();
  // Joined before the assertion, which leaves the function on failure; destroying a thread that is
  // still joinable would end the process.
  writer.join();
  ASSERT_TRUE(prepared.ok()) << prepared.failure().text;
  // Each connection gets a new store. The pipe is drained by now, so the second pass succeeds only
  // from the bytes that were kept.
  for (int connection = 0; connection < 2; ++connection) {
    X509_STORE* store = X509_STORE_new();
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(run.fill(store));
    EXPECT_TRUE(verifies(store, ca.CertFile())) << "connection " << connection;
    X509_STORE_free(store);
  }

  struct Case {
    std::string path;
    std::string failure;
  };
  const std::string empty = dir.Write("empty.pem", "no certificate here\n");
  // A directory and the endless /dev/zero are refused by their type, although the pipe above is
  // accepted. A readable file without a certificate and a missing file each have a message of
  // their own.
  const Case cases[] = {
      {dir.Path(), "SSL_CERT_FILE (" + dir.Path() + ") is not a regular file"},
      {"/dev/zero", "SSL_CERT_FILE (/dev/zero) is not a regular file"},
      // The null device names a file that holds nothing.
      {"/dev/null", "SSL_CERT_FILE (/dev/null) holds no certificate"},
      {empty, "SSL_CERT_FILE (" + empty + ") holds no certificate"},
      {dir.File("missing.pem"),
       "cannot read SSL_CERT_FILE (" + dir.File("missing.pem") + "): No such file or directory"},
  };
  for (const Case& c : cases) {
    http::runCertificates refused({c.path, std::nullopt, false, true}, "SSL_CERT_FILE", deadline);
    const error::Status failed = refused.prepare();
    ASSERT_FALSE(failed.ok()) << c.path;
    EXPECT_EQ(failed.failure().text, c.failure);
  }
}

// A pipe that no one writes to, as the bundle or as a hashed entry, ends at the time limit
// with what ran out, instead of blocking the run.
TEST(RunCertificates, GivesUpOnAPipeAtTheTimeLimit) {
  const support::TestCA ca;
  ASSERT_EQ(ca.Problem(), "");
  support::TempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  const std::string pipe = dir.File("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string hashed = dir.File("hashed");
  std::filesystem::create_directory(hashed);
  // The pipe carries the name under which this authority is looked up, so verifying its
  // certificate leads to opening it.
  ASSERT_EQ(::mkfifo((hashed + "/" + ca.HashName()).c_str(), 0600), 0);

  const auto start = std::chrono::steady_clock::now();
  http::runCertificates bundle({pipe, std::nullopt, false, true}, "SSL_CERT_FILE",
                               start + std::chrono::milliseconds(300));
  const error::Status failed = bundle.prepare();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.failure().text, "the time limit ran out reading SSL_CERT_FILE (" + pipe + ")");

  // The deadline is counted from now, because the first one has already been used up by the
  // bundle.
  http::runCertificates entry({std::nullopt, hashed, false, false}, "SSL_CERT_FILE",
                              std::chrono::steady_clock::now() + std::chrono::milliseconds(300));
  // Succeeds, since the entry is not opened until a certificate is looked up.
  ASSERT_TRUE(entry.prepare().ok());
  X509_STORE* store = X509_STORE_new();
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(entry.fill(store));
  // Verification can only say no; that time ran out has to be asked of failure() afterwards.
  EXPECT_FALSE(verifies(store, ca.CertFile()));
  X509_STORE_free(store);
  ASSERT_NE(entry.failure(), std::nullopt);
  EXPECT_EQ(entry.failure()->text,
            "the time limit ran out reading an entry of the certificate "
            "directories (" +
                hashed + "/" + ca.HashName() + ")");
  // Well within the test's own bound, whatever the machine's load.
  EXPECT_LT(std::chrono::steady_clock::now() - start, kSoon);
}

}  // namespace
