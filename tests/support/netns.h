// A private network and mount namespace for tests of what loopback alone cannot show: a
// name server that answers as the test says, or never answers at all.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>

#include "support/name_server.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace support {

// How long a lookup inside a PrivateNetwork waits for a name server that never answers
// before it tries again (the "timeout" of its resolv.conf; it tries twice).
inline constexpr std::chrono::seconds kResolverWait{5};

// The bound for a lookup that a time limit of at most one second must end: a second short
// of kResolverWait, so that it catches a limit that left the lookup to the resolver's own
// wait, and seconds past the limit, which a loaded machine's delays stay within.
inline constexpr std::chrono::seconds kLimitedLookupBound = kResolverWait - std::chrono::seconds{1};

// While it lives, the calling thread, and every thread and child process it starts, is in
// a network and mount namespace of its own: loopback up and nothing else, and
// /etc/resolv.conf, /etc/hosts and /etc/nsswitch.conf covered by files that send every
// name other than localhost to Names(), a name server on 127.0.0.1 port 53. The mount
// namespace is private, so nothing of it shows outside. Needs root; where the system does
// not permit namespaces, Refused() is true and nothing changed. Destroying it stops the
// name server and takes the thread back to the namespaces it came from.
class PrivateNetwork {
 public:
  PrivateNetwork();
  ~PrivateNetwork();
  PrivateNetwork(const PrivateNetwork&) = delete;
  PrivateNetwork& operator=(const PrivateNetwork&) = delete;

  // The namespace and its name server are in place.
  // The system does not permit namespaces here (not root, or forbidden by a sandbox).
  bool Refused() const { return refused_; }
  // Empty when the namespace is in place; otherwise why it is not.
  const std::string& Problem() const { return problem_; }

  NameServer& Names() { return *names_; }

 private:
  void enter();
  void cover(const std::string& file, const std::string& content);

  std::string problem_;
  bool refused_ = false;
  bool entered_ = false;
  int oldNet_ = -1;
  int oldMounts_ = -1;
  int oldDir_ = -1;
  int oldRoot_ = -1;
  TempDir dir_;
  std::unique_ptr<NameServer> names_;
};

// While it lives, /etc is an empty tmpfs, as in a container image that carries nothing
// there: a host's layout of its own is built under it. Only inside a PrivateNetwork, whose
// mount namespace keeps it from showing outside; what was mounted over files of /etc
// before is hidden with them.
class EmptyEtc {
 public:
  EmptyEtc();
  ~EmptyEtc();
  EmptyEtc(const EmptyEtc&) = delete;
  EmptyEtc& operator=(const EmptyEtc&) = delete;

  // Why /etc could not be covered; empty when it is.
  const std::string& Problem() const { return problem_; }

 private:
  std::string problem_;
};

// A test whose own members are made inside a PrivateNetwork (members of a derived fixture
// are constructed after this base and destroyed before it). SetUp skips the test, with
// the reason, where namespaces are not permitted, and fails it where the namespace could
// not be made; a derived SetUp calls it first and returns when the test is skipped or
// failed.
class PrivateNetworkTest : public testing::Test {
 protected:
  void SetUp() override;
  NameServer& Names() { return network_.Names(); }

 private:
  PrivateNetwork network_;
};

// A PrivateNetworkTest with a webhook inside it: a server on 127.0.0.1 that answers
// "/hook" with 200. A derived SetUp calls SetUp first and returns when the test is skipped
// or failed.
class PrivateWebhookTest : public PrivateNetworkTest {
 protected:
  void SetUp() override;
  // Has the name server answer each of `names` with 127.0.0.1, where the server listens.
  void AnswerLocally(std::initializer_list<const char*> names);
  // The server's port, as a URL writes it.
  std::string port() const { return std::to_string(server_.Port()); }

  TestServer server_;
};

}  // namespace support
