// A statically linked binary in an empty root: nothing but the executable and one CA
// bundle, at each place where a distribution keeps its trust store, and no SSL_CERT_FILE
// or SSL_CERT_DIR. It finds the store and delivers over TLS to the local server, or, with
// none, says what it looked for.
#include <elf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/slack_receiver.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"
#include "support/test_server.h"

namespace {

namespace fs = std::filesystem;

// Whether the ELF file at `path` names no program interpreter, so that it runs where no
// shared library exists.
bool isStaticallyLinked(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Elf64_Ehdr header{};
  if (!in.read(reinterpret_cast<char*>(&header), sizeof header) ||
      header.e_ident[EI_CLASS] != ELFCLASS64)
    return false;
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    in.seekg(static_cast<std::streamoff>(header.e_phoff + i * sizeof segment));
    if (!in.read(reinterpret_cast<char*>(&segment), sizeof segment))
      return false;
    if (segment.p_type == PT_INTERP)
      return false;
  }
  return true;
}

// The chroot command on PATH, or "".
std::string findChroot() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/sbin:/usr/bin:/sbin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos)
      end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/chroot";
    if (::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return "";
}

// An empty root holding the binary as /hookcast.
class EmptyRoot {
 public:
  EmptyRoot() {
    std::error_code ec;
    fs::copy_file(HOOKCAST_BINARY, dir_.Path() + "/hookcast", ec);
    ok_ = !dir_.Path().empty() && !ec;
  }
  bool Ok() const { return ok_; }
  const std::string& Path() const { return dir_.Path(); }

  // Copies `from` (a file, or the files of a directory) to `to` inside the root.
  bool Place(const std::string& from, const std::string& to) const {
    std::error_code ec;
    const fs::path target = dir_.Path() + to;
    fs::create_directories(fs::is_directory(from) ? target : target.parent_path(), ec);
    if (ec)
      return false;
    // Links are followed: what they point to is outside the root.
    fs::copy(from, target, fs::copy_options::recursive, ec);
    return !ec;
  }

  support::Invocation Run(const std::string& chroot, std::vector<std::string> args) const {
    support::Invocation invocation;
    invocation.program = chroot;
    invocation.args = {dir_.Path(), "/hookcast"};
    invocation.args.insert(invocation.args.end(), args.begin(), args.end());
    invocation.env = support::QuietEnvironment();
    invocation.in = support::Stdin::kClosed;
    return invocation;
  }

 private:
  support::TempDir dir_;
  bool ok_ = false;
};

TEST(EmptyRoot, FindsTheTrustStoreOfEachCommonLayout) {
  if (!isStaticallyLinked(HOOKCAST_BINARY))
    GTEST_SKIP() << "the binary is dynamically linked: it cannot run in an empty root";
  const std::string chroot = findChroot();
  if (chroot.empty())
    GTEST_SKIP() << "no chroot command on PATH";
  if (::geteuid() != 0)
    GTEST_SKIP() << "chroot needs root";
  {
    EmptyRoot probe;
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
    EmptyRoot root;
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
  EmptyRoot bare;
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
