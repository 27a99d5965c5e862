// The real binary where the webhook is named by a host name: inside a private network and
// mount namespace whose name server answers, says "no such name", or never answers.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <arpa/inet.h>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "support/netns.h"
#include "support/process.h"
#include "support/test_server.h"
#include "support/tinyproxy.h"

namespace {

using namespace std::chrono_literals;

// Pairs what the child left behind with the wall-clock time around its whole run, process start
// and exit included.
struct Timed {
  support::ChildResult result;
  std::chrono::steady_clock::duration took;
};

// Entries in `env` go after the quiet environment's own. The checks here are EXPECTs, so a run
// that was killed or got a signal is recorded as a failure but still returned, and callers need
// only look at status, output and time.
Timed hookcast(std::vector<std::string> args, std::vector<std::string> env = {}) {
  support::Invocation invocation;
  invocation.program = HOOKCAST_BINARY;
  invocation.args = std::move(args);
  invocation.env = support::QuietEnvironment();
  invocation.env.insert(invocation.env.end(), env.begin(), env.end());
  invocation.in = support::Stdin::kNull;
  const auto start = std::chrono::steady_clock::now();
  // `took` starts at zero and is filled in on the next line, since the end time can be read only
  // after RunChild has returned.
  Timed t{support::RunChild(invocation), {}};
  t.took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(t.result.failure, "");
  EXPECT_FALSE(t.result.killed) << "the child ran out of time";
  EXPECT_EQ(t.result.signal, 0);
  return t;
}

class BinaryNameLookup : public support::PrivateWebhookTest {
 protected:
  void SetUp() override {
    PrivateWebhookTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // checked before Names() is used.
    if (IsSkipped() || HasFatalFailure())
      return;
    // The second name is the ASCII form of bücher.test, which is what a lookup of that host asks
    // for.
    AnswerLocally({"hooks.test", "xn--bcher-kva.test"});
    Names().Silent("silent.test");
  }
};

TEST_F(BinaryNameLookup, DeliversToANameTheServerAnswers) {
  const Timed t = hookcast({"--webhook", "http://hooks.test:" + port() + "/hook", "hi"});
  EXPECT_EQ(t.result.status, 0);
  EXPECT_EQ(t.result.out, "ok\n");
  EXPECT_EQ(t.result.err, "");
  const std::vector<support::Request> got = server_.Requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Header("Host"), "hooks.test:" + port());
}

// The resolver's own wait (seconds, and tried again) does not outlast the time limit.
TEST_F(BinaryNameLookup, ANameServerThatNeverAnswersEndsTheRunAtTheTimeLimit) {
  const Timed t = hookcast({"--timeout", "1", "--webhook", "http://silent.test:9/x", "hi"});
  EXPECT_EQ(t.result.status, 1);
  EXPECT_EQ(t.result.out, "");
  EXPECT_EQ(t.result.err.rfind("send failed: Post \"http://silent.test:9\": ", 0), 0u)
      << t.result.err;
  EXPECT_EQ(t.result.err.find('\n'), t.result.err.size() - 1) << t.result.err;
  EXPECT_GE(t.took, 950ms);
  EXPECT_LT(t.took, support::kLimitedLookupBound);
  ASSERT_FALSE(Names().Queries().empty());
  EXPECT_EQ(Names().Queries()[0].name, "silent.test");
}

TEST_F(BinaryNameLookup, ANameThatDoesNotExistIsOneLineWithoutThePath) {
  const Timed t = hookcast({"--webhook", "http://missing.test:9/services/T/B/secret", "hi"});
  EXPECT_EQ(t.result.status, 1);
  EXPECT_EQ(t.result.out, "");
  // After the origin the text is libcurl's, in the words of the libcurl at hand.
  const std::string start = std::string("send failed: Post \"http://missing.test:9\": ") +
                            curl_easy_strerror(CURLE_COULDNT_RESOLVE_HOST) + " (";
  EXPECT_EQ(t.result.err.substr(0, start.size()), start) << t.result.err;
  EXPECT_EQ(t.result.err.find('\n'), t.result.err.size() - 1) << t.result.err;
  EXPECT_EQ(t.result.err.find("secret"), std::string::npos) << t.result.err;
}

// The program sets no locale, and the environment's makes no difference either.
TEST_F(BinaryNameLookup, DeliversToAHostNameWithNonASCIICharactersWhateverTheLocale) {
  for (const char* locale : {"LC_ALL=C", "LC_ALL=C.UTF-8", "LANG=en_US.ISO-8859-1"}) {
    SCOPED_TRACE(locale);
    const Timed t =
        hookcast({"--webhook", "http://bücher.test:" + port() + "/hook", "hi"}, {locale});
    EXPECT_EQ(t.result.status, 0);
    EXPECT_EQ(t.result.out, "ok\n");
    EXPECT_EQ(t.result.err, "");
    const std::vector<support::Request> got = server_.Requests();
    // The three runs share server_, so the newest request is the one at the back; back() needs a
    // non-empty list.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().Header("Host"), "xn--bcher-kva.test:" + port());
    EXPECT_EQ(got.back().body, R"({"text":"hi"})");
  }
}

TEST_F(BinaryNameLookup, AHostNameWithoutAnASCIIFormIsAnInvalidURL) {
  const Timed t = hookcast({"--webhook", "http://☃.test:" + port() + "/hook", "hi"});
  EXPECT_EQ(t.result.status, 1);
  EXPECT_EQ(t.result.out, "");
  EXPECT_EQ(t.result.err,
            "send failed: invalid webhook URL: host name \"☃.test\" is not a valid "
            "internationalized domain name: string contains a disallowed character\n");
  // The name is refused before any lookup or connection.
  EXPECT_TRUE(Names().Queries().empty());
  EXPECT_TRUE(server_.Requests().empty());
}

// How a lookup of the webhook's name ended: at the webhook (127.0.0.1), at an address where
// nothing listens (127.0.0.2), or with no address at all.
enum class found { kWebhook, kNothingListens, kNoAddress, kOther };

const char* foundName(found f) {
  switch (f) {
    case found::kWebhook:
      return "the webhook";
    case found::kNothingListens:
      return "an address where nothing listens";
    case found::kNoAddress:
      return "no address";
    case found::kOther:
      break;
  }
  return "something else";
}

enum class dnsAnswer { kWebhook, kNothingListens, kNoSuchName, kSilent };

// One host's layout: its nsswitch.conf hosts line ("" for a file without one), what its
// name server says of the name, whether /etc/hosts has it (at the webhook), and the
// options of resolv.conf; and where the C library's lookup ends.
struct layout {
  const char* name;
  const char* hosts;
  dnsAnswer dns;
  bool inHostsFile;
  const char* options;
  found expected;
};

void PrintTo(const layout& l, std::ostream* out) {
  *out << l.name;
}

constexpr const char* kQuick = "timeout:1 attempts:1";

const layout kLayouts[] = {
    {"DnsThenFilesWithASilentServer", "dns files", dnsAnswer::kSilent, true, kQuick,
     found::kWebhook},
    {"SystemdResolvedLineWithASilentServer", "resolve [!UNAVAIL=return] files myhostname dns",
     dnsAnswer::kSilent, true, kQuick, found::kWebhook},
    {"FilesBeforeDns", "files dns", dnsAnswer::kNothingListens, true, kQuick, found::kWebhook},
    {"DnsBeforeFiles", "dns files", dnsAnswer::kNothingListens, true, kQuick,
     found::kNothingListens},
    {"DnsWithoutTheNameThenFiles", "dns files", dnsAnswer::kNoSuchName, true, kQuick,
     found::kWebhook},
    {"DnsWithoutTheNameReturns", "dns [NOTFOUND=return] files", dnsAnswer::kNoSuchName, true,
     kQuick, found::kNoAddress},
    {"ASilentServerIsNotNotFound", "dns [NOTFOUND=return] files", dnsAnswer::kSilent, true, kQuick,
     found::kWebhook},
    {"FilesWithoutTheNameReturns", "files [NOTFOUND=return] dns", dnsAnswer::kWebhook, false,
     kQuick, found::kNoAddress},
    {"FilesOnly", "files", dnsAnswer::kWebhook, false, kQuick, found::kNoAddress},
    {"DnsOnly", "dns", dnsAnswer::kNoSuchName, true, kQuick, found::kNoAddress},
    {"DnsOnlyAnswers", "dns", dnsAnswer::kWebhook, false, kQuick, found::kWebhook},
    {"DnsOnlyWithASilentServer", "dns", dnsAnswer::kSilent, true, kQuick, found::kNoAddress},
    {"MulticastDnsLine", "files mdns4_minimal [NOTFOUND=return] dns myhostname",
     dnsAnswer::kWebhook, false, kQuick, found::kWebhook},
    {"TwoAttemptsWithASilentServer", "files dns", dnsAnswer::kSilent, false, "timeout:1 attempts:2",
     found::kNoAddress},
    {"NoHostsLineIsFilesThenDns", "", dnsAnswer::kNothingListens, true, kQuick, found::kWebhook},
    {"NoHostsLineWithASilentServer", "", dnsAnswer::kSilent, false, kQuick, found::kNoAddress},
    // A name server that never answers is unavailable, not "try again".
    {"ASilentServerIsUnavailable", "dns [UNAVAIL=return] files", dnsAnswer::kSilent, true, kQuick,
     found::kNoAddress},
    {"ASilentServerIsNotTryAgain", "dns [TRYAGAIN=return] files", dnsAnswer::kSilent, true, kQuick,
     found::kWebhook},
};

bool write(const char* path, const std::string& content) {
  std::ofstream out(path);
  out << content;
  out.close();
  return static_cast<bool>(out);
}

// Builds the layout in /etc; `also` goes into /etc/hosts after its lines.
bool build(const layout& l, const std::string& also = "") {
  std::string nsswitch = "passwd: files\ngroup: files\n";
  if (*l.hosts != '\0')
    nsswitch += std::string("hosts: ") + l.hosts + "\n";
  std::string hosts = "127.0.0.1\tlocalhost\n::1\tlocalhost\n";
  if (l.inHostsFile)
    hosts += "127.0.0.1\thooks.test\n";
  hosts += also;
  return write("/etc/nsswitch.conf", nsswitch) && write("/etc/hosts", hosts) &&
         write("/etc/resolv.conf",
               std::string("nameserver 127.0.0.1\noptions ") + l.options + "\n");
}

// Where the C library's getaddrinfo, as libcurl's threaded resolver calls it, ends.
found lookUp(const char* name = "hooks.test") {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* got = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &got) != 0)
    return found::kNoAddress;
  found f = found::kOther;
  if (got->ai_family == AF_INET) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(got->ai_addr)->sin_addr, text,
                sizeof text);
    const std::string address = text;
    f = address == "127.0.0.1"   ? found::kWebhook
        : address == "127.0.0.2" ? found::kNothingListens
                                 : found::kOther;
  }
  ::freeaddrinfo(got);
  return f;
}

found endOf(const Timed& t) {
  if (t.result.status == 0 && t.result.out == "ok\n")
    return found::kWebhook;
  if (t.result.err.find(curl_easy_strerror(CURLE_COULDNT_CONNECT)) != std::string::npos)
    return found::kNothingListens;
  if (t.result.err.find(curl_easy_strerror(CURLE_COULDNT_RESOLVE_HOST)) != std::string::npos)
    return found::kNoAddress;
  return found::kOther;
}

// Each layout built in an empty /etc, looked up by the C library in this process, which is
// where the default build's lookups go, and by the binary under test, which must end where
// the C library did, in no more time than the C library's waits and a margin for a loaded
// machine.
class LookupOrder : public support::PrivateWebhookTest, public testing::WithParamInterface<layout> {
 protected:
  void SetUp() override {
    PrivateWebhookTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    const layout& l = GetParam();
    switch (l.dns) {
      case dnsAnswer::kWebhook:
        Names().Answer("hooks.test", {"127.0.0.1"});
        break;
      case dnsAnswer::kNothingListens:
        Names().Answer("hooks.test", {"127.0.0.2"});
        break;
      case dnsAnswer::kNoSuchName:
        Names().NoSuchName("hooks.test");
        break;
      case dnsAnswer::kSilent:
        Names().Silent("hooks.test");
        break;
    }
  }
};

TEST_P(LookupOrder, EndsWhereTheCLibraryEnds) {
  const layout& l = GetParam();
  support::EmptyEtc etc;
  ASSERT_EQ(etc.Problem(), "");
  ASSERT_TRUE(build(l));

  const auto start = std::chrono::steady_clock::now();
  const found reference = lookUp();
  const auto referenceTook = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(foundName(reference), std::string(foundName(l.expected)))
      << "the C library here looks the name up otherwise";

  const Timed t =
      hookcast({"--timeout", "10", "--webhook", "http://hooks.test:" + port() + "/hook", "hi"});
  EXPECT_EQ(foundName(endOf(t)), std::string(foundName(l.expected))) << t.result.err;
  EXPECT_LT(t.took, referenceTook + 2s)
      << "the C library took "
      << std::chrono::duration_cast<std::chrono::milliseconds>(referenceTook).count() << " ms";
  EXPECT_EQ(server_.Requests().size(), l.expected == found::kWebhook ? 1u : 0u);
}

// A request that could not go over TLS for want of a trust store says so, and looks no
// name up.
TEST_F(BinaryNameLookup, NoNameIsLookedUpWithoutATrustStore) {
  support::EmptyEtc etc;
  ASSERT_EQ(etc.Problem(), "");
  ASSERT_TRUE(write("/etc/resolv.conf", "nameserver 127.0.0.1\n"));
  const Timed t = hookcast({"--webhook", "https://missing.test:9/x", "hi"});
  EXPECT_EQ(t.result.status, 1);
  EXPECT_EQ(
      t.result.err.rfind("send failed: Post \"https://missing.test:9\": no trust store found", 0),
      0u)
      << t.result.err;
  EXPECT_TRUE(Names().Queries().empty());
}

// A proxy named by a host name is looked up in the same order: here the name server never
// answers, and /etc/hosts has the proxy after DNS.
TEST_F(BinaryNameLookup, LooksTheProxyUpAsTheCLibraryDoes) {
  support::Tinyproxy proxy({});
  ASSERT_EQ(proxy.Problem(), "");
  Names().Silent("proxy.test");
  const layout l{"", "dns files", dnsAnswer::kSilent, false, kQuick, found::kWebhook};
  support::EmptyEtc etc;
  ASSERT_EQ(etc.Problem(), "");
  ASSERT_TRUE(build(l, "127.0.0.1\tproxy.test\n"));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(foundName(lookUp("proxy.test")), std::string(foundName(found::kWebhook)));
  const auto referenceTook = std::chrono::steady_clock::now() - start;

  // The webhook by address: only the proxy's name is looked up here.
  const Timed t =
      hookcast({"--timeout", "10", "--webhook", "http://127.0.0.1:" + port() + "/hook", "hi"},
               {"http_proxy=http://proxy.test:" + std::to_string(proxy.Port())});
  EXPECT_EQ(t.result.status, 0) << t.result.err;
  EXPECT_EQ(t.result.out, "ok\n");
  EXPECT_LT(t.took, referenceTook + 2s);
  EXPECT_EQ(server_.Requests().size(), 1u);
  EXPECT_TRUE(proxy.WaitForLog("127.0.0.1:" + port())) << proxy.Log();
}

INSTANTIATE_TEST_SUITE_P(Layouts, LookupOrder, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<layout>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
