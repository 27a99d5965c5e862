// The webhook client against real servers on 127.0.0.1: what arrives, how answers turn
// into results, time limits, TLS trust, redirects, schemes, proxies and what error texts
// may show.
#include "slack/webhook.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/curl_info.h"
#include "support/describe.h"
#include "support/env.h"
#include "support/h2_server.h"
#include "support/slack_receiver.h"
#include "support/test_ca.h"
#include "support/test_server.h"
#include "support/tinyproxy.h"
#include "support/tls_front.h"
#include "support/web_server.h"
#include "version/version.h"

namespace {

using namespace std::chrono_literals;
using support::Answer;
using support::RawConnection;
using support::RawServer;
using support::ScopedEnv;
using support::TestServer;

// Every test sees only the proxy and trust settings that it makes itself.
class Webhook : public ::testing::Test {
 protected:
  support::CleanNetworkEnv clean_;
};

// Sends "hello" with the default limit unless told otherwise.
error::Status post(std::string url, std::chrono::nanoseconds timeout = 0s,
                   std::string title = std::string(), std::string text = "hello") {
  return slack::WebhookClient{std::move(url), timeout}.Send(std::move(title), std::move(text));
}

// Why an HTTP/2 test cannot run with the libcurl at hand, or "".
std::string withoutHttp2() {
  const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
  if ((curl->features & CURL_VERSION_HTTP2) != 0)
    return "";
  return std::string("libcurl ") + curl->version + " is built without HTTP/2";
}

std::string origin(int port, const char* scheme = "http") {
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(port);
}

TEST_F(Webhook, SendsOnePostWithTheJSONBody) {
  struct Case {
    std::string title, text, body;
  };
  const std::string big(3 << 20, 'a');  // far past libcurl's threshold for Expect: 100-continue
  const std::vector<Case> cases = {
      {"", "  hello <world> & co\n", R"({"text":"hello \u003cworld\u003e \u0026 co"})"},
      {"Deploy", "done",
       R"({"text":"Deploy\ndone","blocks":[{"type":"section","text":{"type":"mrkdwn",)"
       R"("text":"*Deploy*"}},{"type":"section","text":{"type":"mrkdwn","text":"done"}}]})"},
      {"", big, R"({"text":")" + big + R"("})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 40));
    TestServer server;
    ASSERT_EQ(server.Problem(), "");
    server.On("/services/T0/B0/x", Answer(200, "ok"));
    EXPECT_EQ(
        support::DescribeStatus(post(server.URL("/services/T0/B0/x?k=v"), 0s, c.title, c.text)),
        "(success)");
    std::vector<support::Request> got = server.Requests();
    ASSERT_EQ(got.size(), 1u);
    const support::Request& r = got[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/services/T0/B0/x?k=v");
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
    EXPECT_EQ(r.Header("Content-Length"), std::to_string(c.body.size()));
    EXPECT_EQ(r.Header("Expect"), std::nullopt);
    EXPECT_EQ(r.Header("Transfer-Encoding"), std::nullopt);
    EXPECT_EQ(r.Header("User-Agent"), std::string("hookcast/") + version::Version);
    EXPECT_TRUE(r.body == c.body) << r.body.substr(0, 200);
  }
}

// The webhook's URL goes out as written, dot segments too; a redirect's target is resolved
// as a reference is, so its dot segments are gone.
TEST_F(Webhook, SendsTheURLAsWrittenAndResolvesRedirects) {
  struct Case {
    std::string path, location;
    std::vector<std::string> targets;  // as they arrive, one per request
  };
  const std::vector<Case> cases = {
      {"/services/../T0/./B0//x?k=v&p=../q", "", {"/services/../T0/./B0//x?k=v&p=../q"}},
      {"/a/.", "", {"/a/."}},
      {"/r/s", "../t/./u?v", {"/r/s", "/t/u?v"}},
      {"/r/s/..", "x/../y", {"/r/s/..", "/r/s/y"}},
      {"/r/./s", "/p/q/../../w", {"/r/./s", "/w"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TestServer server;
    ASSERT_EQ(server.Problem(), "");
    server.OnOther([c](const support::Request& r) {
      if (r.target == c.path && !c.location.empty())
        return Answer(307).Header("Location", c.location);
      return Answer(204);
    });
    EXPECT_EQ(support::DescribeStatus(post(server.URL(c.path))), "(success)");
    std::vector<std::string> targets;
    for (const support::Request& r : server.Requests())
      targets.push_back(r.target);
    EXPECT_EQ(targets, c.targets);
  }
}

TEST_F(Webhook, TurnsAnswersIntoResults) {
  struct Case {
    int status;
    std::string body, want;
  };
  const std::string x3000(3000, 'x');
  const std::vector<Case> cases = {
      {200, "ok", "(success)"},
      {204, "", "(success)"},
      {299, "whatever", "(success)"},
      {404, "word\n", "slack webhook failed: status=404 body=word"},
      {500, " \t\r\n\xc2\xa0 ", "slack webhook failed: status=500 body="},
      // The body is shown on one line: controls and malformed bytes escaped, nothing else.
      {403, "  two\nlines \n", R"(slack webhook failed: status=403 body=two\nlines)"},
      {400, "x\nok\n\rsend failed: y",
       R"(slack webhook failed: status=400 body=x\nok\n\rsend failed: y)"},
      {502, "\x1b]0;owned\a\x1b[2J\x1b[1;31mred",
       R"(slack webhook failed: status=502 body=\x1b]0;owned\a\x1b[2J\x1b[1;31mred)"},
      {500, std::string("nul\0\xff\xc2\x85\x7f|", 9),
       R"(slack webhook failed: status=500 body=nul\x00\xff\u0085\x7f|)"},
      {404, "no_service", "slack webhook failed: status=404 body=no_service"},
      {400, R"({"ok":false,"error":"invalid_payload","detail":"a \"b\" \\ c"})",
       R"(slack webhook failed: status=400 body={"ok":false,"error":"invalid_payload","detail":"a \"b\" \\ c"})"},
      {503,
       "Dienst nicht verf\xC3\xBC"
       "gbar \xE2\x80\x94 \xE6\x9C\x8D\xE5\x8A\xA1",
       "slack webhook failed: status=503 body=Dienst nicht verf\xC3\xBC"
       "gbar \xE2\x80\x94 \xE6\x9C\x8D\xE5\x8A\xA1"},
      // Only the first 2048 bytes are read; trimming comes after the cut.
      {400, x3000, "slack webhook failed: status=400 body=" + x3000.substr(0, 2048)},
      {400, "  " + std::string(2046, 'y') + "zzz",
       "slack webhook failed: status=400 body=" + std::string(2046, 'y')},
  };
  TestServer server;
  ASSERT_EQ(server.Problem(), "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    server.On("/hook", Answer(c.status, c.body));
    EXPECT_EQ(support::DescribeStatus(post(server.URL("/hook"))), c.want);
  }
}

// An answer as raw bytes: a server that reads the request head and its body, then writes
// `answer` and waits until the client leaves.
RawServer::Script rawAnswer(std::string answer) {
  return [answer](RawConnection& c) {
    std::string head = c.ReadHead();
    std::size_t at = head.find("Content-Length: ");
    if (at != std::string::npos)
      c.Read(std::stoul(head.substr(at + 16)));
    c.Write(answer);
    c.WaitForClose();
  };
}

TEST_F(Webhook, ReadsAnswersAsTheyComeOverTheWire) {
  struct Case {
    const char* name;
    std::string answer, want;
  };
  const std::vector<Case> cases = {
      {"decoded gzip body",
       std::string(
           "HTTP/1.1 502 Bad Gateway\r\nContent-Encoding: gzip\r\nContent-Length: 38\r\n\r\n") +
           std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff\x4b\xce\xcf\x2d\x28\x4a\x2d\x2e"
                       "\x4e\x4d\x51\x48\xcc\x2b\x2e\x4f\x2d\xe2\x02\x00\xaf\x7f\xfd\xee\x12\x00"
                       "\x00\x00",
                       38),
       "slack webhook failed: status=502 body=compressed answer"},
      {"chunked body with trailer",
       "HTTP/1.1 500 Oops\r\nTransfer-Encoding: chunked\r\n\r\n"
       "4\r\nfail\r\n3\r\ned!\r\n0\r\nX-Trailer: 1\r\n\r\n",
       "slack webhook failed: status=500 body=failed!"},
      {"interim answers before success",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"
       "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n",
       "(success)"},
      {"interim answer before failure",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope",
       "slack webhook failed: status=404 body=nope"},
      {"body cut short by the peer",
       "HTTP/1.1 500 Oops\r\nContent-Length: 100\r\nConnection: close\r\n\r\npartial", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string answer = c.answer;
    bool drop = c.want.empty();
    RawServer server([answer, drop](RawConnection& conn) {
      if (!drop)
        return rawAnswer(answer)(conn);
      conn.ReadHead();
      conn.Write(answer);
    });
    ASSERT_EQ(server.Problem(), "");
    EXPECT_EQ(support::DescribeStatus(post(server.URL("/"))),
              drop ? "slack webhook failed: status=500 body=partial" : c.want);
  }
}

// Whether the libcurl at hand hands on the body of an HTTP/2 answer whose status is 042:
// newer ones refuse an answer below 100 once its headers are read, and drop its body.
bool curlPassesOnBodyBelow100(const support::TestCA& ca) {
  support::H2Server server(ca.CertFile(), ca.KeyFile(), "042", "odd");
  std::unique_ptr<CURL, void (*)(CURL*)> h(curl_easy_init(), curl_easy_cleanup);
  if (!server.Problem().empty() || !h)
    return false;
  std::string body;
  const std::string url = server.URL("/");
  curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(h.get(), CURLOPT_CAINFO, ca.CAFile().c_str());
  curl_easy_setopt(h.get(), CURLOPT_TIMEOUT_MS, 5000L);
  curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(
      h.get(), CURLOPT_WRITEFUNCTION,
      +[](char* data, size_t size, size_t count, void* user) -> size_t {
        static_cast<std::string*>(user)->append(data, size * count);
        return size * count;
      });
  curl_easy_perform(h.get());
  return body == "odd";
}

// Answers that are not final ones in the usual sense still end in a text that says what
// came: a 101 that was not asked for, a status below 100 over HTTP/2 (which HTTP/1.1
// parsing refuses), a header line beyond libcurl's limit.
TEST_F(Webhook, OddAnswersSayWhatCame) {
  if (const std::string why = withoutHttp2(); !why.empty())
    GTEST_SKIP() << why;
  support::TestCA ca;
  ASSERT_EQ(ca.Problem(), "");
  ScopedEnv trust("SSL_CERT_FILE", ca.CAFile());
  struct Case {
    const char* name;
    std::string status, body, want;  // `want` after "Post "<origin>": " when it starts with ':'
  };
  const std::vector<Case> cases = {
      {"status 042", "042", "odd",
       std::string("slack webhook failed: status=42 body=") +
           (curlPassesOnBodyBelow100(ca) ? "odd" : "")},
      {"status 000", "000", "", ": the server's answer ended without a final status"},
      {"status 299", "299", "fine", "(success)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::H2Server server(ca.CertFile(), ca.KeyFile(), c.status, c.body);
    ASSERT_EQ(server.Problem(), "");
    const std::string want =
        c.want[0] == ':' ? "Post \"" + origin(server.Port(), "https") + "\"" + c.want : c.want;
    EXPECT_EQ(support::DescribeStatus(post(server.URL("/hook"), 5s)), want);
    EXPECT_EQ(server.Answered(), 1);
  }

  struct RawCase {
    const char* name;
    std::string answer, want;  // `want` after "Post "<origin>": " when it starts with ':'
    bool closes = false;       // the server closes the connection once it has written
  };
  const std::vector<RawCase> raw = {
      {"switching protocols unasked",
       "HTTP/1.1 101 Switching Protocols\r\nUpgrade: other\r\nConnection: Upgrade\r\n\r\n"
       "bytes of the other protocol",
       "slack webhook failed: status=101 body="},
      {"status, then the connection closed inside the headers", "HTTP/1.1 200 OK\r\nContent-Ty",
       ": the server's answer ended within its headers, after status 200", true},
      {"header line beyond the limit",
       "HTTP/1.1 500 Oops\r\nX-Big: " + std::string(CURL_MAX_HTTP_HEADER + 10, 'h') +
           "\r\nContent-Length: 4\r\n\r\nnope",
       ": an answer header is larger than libcurl accepts"},
  };
  for (const RawCase& c : raw) {
    SCOPED_TRACE(c.name);
    RawServer server(c.closes ? RawServer::Script([&c](RawConnection& conn) {
      conn.ReadHead();
      conn.Write(c.answer);
    })
                              : rawAnswer(c.answer));
    ASSERT_EQ(server.Problem(), "");
    const std::string want =
        c.want[0] == ':' ? "Post \"" + origin(server.Port()) + "\"" + c.want : c.want;
    EXPECT_EQ(support::DescribeStatus(post(server.URL("/"), 5s)), want);
  }
}

// How an HTTP/2 server refuses a request, and what hookcast then says after
// "Post "<origin>": ".
struct Refusal {
  const char* name;
  support::H2Reply reply;
  std::string want;
};

const std::vector<Refusal>& refusals() {
  static const std::vector<Refusal> all = {
      {"REFUSED_STREAM", support::H2Reply::kRefusedStream,
       "the server refused the request (HTTP/2 REFUSED_STREAM); it was not sent again"},
      {"GOAWAY", support::H2Reply::kGoAway,
       "the server refused the request (HTTP/2 GOAWAY); it was not sent again"},
      {"GOAWAY after the request", support::H2Reply::kGoAwayAfter,
       "the server ended the connection (HTTP/2 GOAWAY) and may have received the request; it "
       "was not sent again"},
  };
  return all;
}

// A front end that read the request and lost its backend refuses it: with RST_STREAM
// REFUSED_STREAM, or with GOAWAY naming no stream as processed. The request may still have
// reached the backend, so it is not sent again, directly or through a CONNECT proxy.
TEST_F(Webhook, RefusedRequestIsNotSentAgain) {
  if (const std::string why = withoutHttp2(); !why.empty())
    GTEST_SKIP() << why;
  support::TestCA ca;
  ASSERT_EQ(ca.Problem(), "");
  ScopedEnv trust("SSL_CERT_FILE", ca.CAFile());
  for (const Refusal& c : refusals()) {
    for (const bool proxied : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (proxied ? " through the proxy" : ""));
      support::H2Server server(ca.CertFile(), ca.KeyFile(), c.reply);
      ASSERT_EQ(server.Problem(), "");
      support::Tinyproxy proxy({server.Port()});
      ASSERT_EQ(proxy.Problem(), "");
      std::optional<ScopedEnv> via;
      if (proxied)
        via.emplace("https_proxy", proxy.URL());
      EXPECT_EQ(support::DescribeStatus(post(server.URL("/hook?k=v"), 5s)),
                "Post \"" + origin(server.Port(), "https") + "\": " + c.want);
      std::vector<support::H2Request> got = server.Requests();
      EXPECT_EQ(got.size(), 1u);
      if (got.empty())
        continue;
      EXPECT_EQ(got[0].method, "POST");
      EXPECT_EQ(got[0].path, "/hook?k=v");
      EXPECT_EQ(got[0].body, R"({"text":"hello"})");
      EXPECT_EQ(proxy.Log().find("CONNECT 127.0.0.1:" + std::to_string(server.Port())) !=
                    std::string::npos,
                proxied);
    }
  }
}

TEST_F(Webhook, EndsWithinTheTimeLimit) {
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  struct Case {
    const char* name;
    Answer answer;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"error body that stalls", Answer(503, "hello world").StallAfter(5),
       "slack webhook failed: status=503 body=hello"},
      // Some of the body comes before the limit, not all of it.
      {"error body that trickles", Answer(500, letters).Trickle(1, 100ms),
       "slack webhook failed: status=500 body="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server;
    ASSERT_EQ(server.Problem(), "");
    server.On("/", c.answer);
    std::string got = support::DescribeStatus(post(server.URL("/"), 1s));
    if (c.answer.trickle_bytes == 0) {
      EXPECT_EQ(got, c.want);
      continue;
    }
    ASSERT_EQ(got.substr(0, c.want.size()), c.want);
    std::string body = got.substr(c.want.size());
    EXPECT_GT(body.size(), 0u);
    EXPECT_LT(body.size(), letters.size());
    EXPECT_EQ(letters.substr(0, body.size()), body);
  }
}

TEST_F(Webhook, SuccessDoesNotWaitForTheBody) {
  // Both ends of the 2xx range: reading the body would last until the limit and fail.
  for (const int status : {200, 299}) {
    SCOPED_TRACE(status);
    TestServer server;
    ASSERT_EQ(server.Problem(), "");
    server.On("/", Answer(status, std::string(1 << 20, 'b')).StallAfter(10));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(support::DescribeStatus(post(server.URL("/"), 20s)), "(success)");
    // Not a measurement: a bound that catches a body read until the limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  }
}

TEST_F(Webhook, ServerThatNeverAnswersEndsAtTheLimit) {
  RawServer server([](RawConnection& c) {
    c.ReadHead();
    c.WaitForClose();
  });
  ASSERT_EQ(server.Problem(), "");
  auto start = std::chrono::steady_clock::now();
  std::string got = support::DescribeStatus(post(server.URL("/"), 700ms));
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(got.rfind("Post \"" + origin(server.Port()) + "\": Timeout was reached", 0), 0u) << got;
  // Not a measurement: a bound that catches a limit that was never applied.
  EXPECT_GE(took, 650ms);
  EXPECT_LT(took, 5s);
}

TEST_F(Webhook, HugeLimitDoesNotOverflow) {
  TestServer server;
  ASSERT_EQ(server.Problem(), "");
  server.On("/", Answer(204));
  EXPECT_EQ(support::DescribeStatus(post(server.URL("/"), std::chrono::nanoseconds::max())),
            "(success)");
}

TEST_F(Webhook, VerifiesTheServerAgainstTheTrustStore) {
  support::TestCA ca;
  ASSERT_EQ(ca.Problem(), "");
  support::TempDir empty;
  struct Case {
    const char* name;
    bool wrong_name;
    std::optional<std::string> file, dir;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"authority as bundle", false, ca.CAFile(), std::nullopt, true},
      {"system store only", false, std::nullopt, std::nullopt, false},
      {"name mismatch", true, ca.CAFile(), std::nullopt, false},
      {"hashed directory", false, std::nullopt, ca.HashedDir(), true},
      {"directory list", false, std::nullopt, empty.Path() + ":" + ca.HashedDir(), true},
      {"directory list with empty and repeated entries", false, std::nullopt,
       ":" + empty.Path() + "::" + empty.Path() + ":" + ca.HashedDir() + ":", true},
      {"bundle and directory", false, ca.CAFile(), empty.Path(), true},
      {"directory without it", false, std::nullopt, empty.Path(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server(c.wrong_name ? ca.WrongNameCertFile() : ca.CertFile(),
                      c.wrong_name ? ca.WrongNameKeyFile() : ca.KeyFile());
    ASSERT_EQ(server.Problem(), "");
    server.On("/hook", Answer(200, "ok"));
    ScopedEnv file("SSL_CERT_FILE", c.file);
    ScopedEnv dir("SSL_CERT_DIR", c.dir);
    error::Status got = post(server.URL("/hook"));
    if (c.ok) {
      EXPECT_EQ(support::DescribeStatus(got), "(success)");
      EXPECT_EQ(server.Requests().size(), 1u);
    } else {
      EXPECT_EQ(support::DescribeStatus(got).rfind(
                    "Post \"" + origin(server.Port(), "https") + "\": SSL", 0),
                0u)
          << support::DescribeStatus(got);
      EXPECT_EQ(server.Requests().size(), 0u);
    }
  }
}

// A server whose "/r/<n>" answers `code` with a redirect to "/r/<n-1>", and "/r/0" 200.
void serveChain(TestServer& server, int code) {
  server.OnOther([code](const support::Request& r) {
    int n = std::stoi(r.target.substr(3));
    if (n == 0)
      return Answer(200, "done");
    return Answer(code, "moved").Header("Location", "/r/" + std::to_string(n - 1));
  });
}

TEST_F(Webhook, FollowsAtMostNineRedirects) {
  TestServer server;
  ASSERT_EQ(server.Problem(), "");
  serveChain(server, 308);
  EXPECT_EQ(support::DescribeStatus(post(server.URL("/r/9"))), "(success)");
  std::vector<support::Request> got = server.Requests();
  ASSERT_EQ(got.size(), 10u);
  for (const support::Request& r : got) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.body, R"({"text":"hello"})");
  }

  TestServer limited;
  ASSERT_EQ(limited.Problem(), "");
  serveChain(limited, 302);
  EXPECT_EQ(support::DescribeStatus(post(limited.URL("/r/10"))),
            "Post \"" + origin(limited.Port()) + "\": stopped after 10 redirects");
  EXPECT_EQ(limited.Requests().size(), 10u);
}

TEST_F(Webhook, TreatsEachRedirectStatusAsItsOwnRulesSay) {
  struct Case {
    int status;
    bool followed;
    const char* method;         // of the second request
    std::size_t body_size = 0;  // of the redirect answer's body, when not "moved"
  };
  const std::vector<Case> cases = {
      {300, false, ""},
      {301, true, "POST"},
      {302, true, "GET"},
      {303, true, "GET"},
      {304, false, ""},
      {305, false, ""},
      {306, false, ""},
      {307, true, "POST"},
      {308, true, "POST"},
      // A body longer than the part an error would show is still read to its end.
      {302, true, "GET", 5000},
      {307, true, "POST", 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + std::to_string(c.body_size));
    TestServer server;
    ASSERT_EQ(server.Problem(), "");
    const std::string moved = c.body_size == 0 ? "moved" : std::string(c.body_size, 'm');
    server.On("/start", Answer(c.status, moved).Header("Location", "/end?x=1"));
    server.On("/end", Answer(200, "fine"));
    std::string got = support::DescribeStatus(post(server.URL("/start")));
    std::vector<support::Request> seen = server.Requests();
    if (!c.followed) {
      // 304 has no body by definition.
      std::string body = c.status == 304 ? "" : "moved";
      EXPECT_EQ(got, "slack webhook failed: status=" + std::to_string(c.status) + " body=" + body);
      EXPECT_EQ(seen.size(), 1u);
      continue;
    }
    EXPECT_EQ(got, "(success)");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].target, "/end?x=1");
    EXPECT_EQ(seen[1].method, c.method);
    bool post = std::string(c.method) == "POST";
    EXPECT_EQ(seen[1].body, post ? R"({"text":"hello"})" : "");
    EXPECT_EQ(seen[1].Header("Content-Type"),
              post ? std::optional<std::string>("application/json") : std::nullopt);
  }
}

// A 302 to the same URL with https for http (the way servers move a site to TLS) takes the
// POST along, as a 301 does wherever it points; any other 302, and a 303, is answered with
// a GET.
TEST_F(Webhook, FollowsAMoveToHttpsWithTheMessage) {
  support::TestCA ca;
  ASSERT_EQ(ca.Problem(), "");
  ScopedEnv trust("SSL_CERT_FILE", ca.CAFile());
  struct Case {
    int status;
    const char* scheme;  // of the Location, on a server of its own
    const char* target;  // of the Location; the webhook's is /hook?k=v
    const char* method;  // of the second request
  };
  const std::vector<Case> cases = {
      {301, "https", "/hook?k=v", "POST"},
      {302, "https", "/hook?k=v", "POST"},
      {307, "https", "/hook?k=v", "POST"},
      {303, "https", "/hook?k=v", "GET"},
      {301, "https", "/other?k=v", "POST"},
      {302, "https", "/hook?k=w", "GET"},
      {302, "https", "/other?k=v", "GET"},
      {302, "https", "/hook", "GET"},
      {301, "http", "/hook?k=v", "POST"},
      {302, "http", "/hook?k=v", "GET"},
      // The same URL in another form of it.
      {302, "https", "/%68ook?k=v", "POST"},
      {302, "https", "/x/../hook?k=v", "POST"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.scheme + " " + c.target);
    TestServer http;
    TestServer https(ca.CertFile(), ca.KeyFile());
    TestServer other;
    ASSERT_EQ(http.Problem() + https.Problem() + other.Problem(), "");
    TestServer& moved = std::string(c.scheme) == "https" ? https : other;
    moved.OnOther([](const support::Request&) { return Answer(204); });
    http.On("/hook", Answer(c.status, "moved").Header("Location", moved.URL(c.target)));
    EXPECT_EQ(support::DescribeStatus(post(http.URL("/hook?k=v"))), "(success)");
    std::vector<support::Request> seen = moved.Requests();
    ASSERT_EQ(seen.size(), 1u);
    const support::Request& r = seen[0];
    const bool post = std::string(c.method) == "POST";
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.body, post ? R"({"text":"hello"})" : "");
    EXPECT_EQ(r.Header("Content-Type"),
              post ? std::optional<std::string>("application/json") : std::nullopt);
  }
}

// A 301 keeps the message on every hop, to another host and back and forth between http
// and https; a 302 on the way that is not only a move to https makes the rest a GET, which
// a receiver that takes only Slack's bodies refuses: never a success without the message.
TEST_F(Webhook, PermanentMovesKeepTheMessage) {
  support::TestCA ca;
  ASSERT_EQ(ca.Problem(), "");
  ScopedEnv trust("SSL_CERT_FILE", ca.CAFile());
  struct Case {
    const char* name;
    std::vector<int> statuses;  // of the hops, alternately on http and https
    bool delivered;
  };
  const std::vector<Case> cases = {
      {"http to https to http to https", {301, 301, 301}, true},
      {"a move to TLS, then permanent moves", {302, 301, 301}, true},
      {"a found on https back to http", {302, 302, 302}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer http1, http2;
    TestServer https1(ca.CertFile(), ca.KeyFile());
    TestServer https2(ca.CertFile(), ca.KeyFile());
    ASSERT_EQ(http1.Problem() + http2.Problem() + https1.Problem() + https2.Problem(), "");
    // The hops, each to another server: the same path, the host named otherwise on the
    // second http one.
    std::vector<std::string> next = {https1.URL("/hook"),
                                     "http://localhost:" + std::to_string(http2.Port()) + "/hook",
                                     https2.URL("/hook")};
    TestServer* hops[] = {&http1, &https1, &http2};
    for (std::size_t i = 0; i < 3; ++i)
      hops[i]->On("/hook", Answer(c.statuses[i], "moved").Header("Location", next[i]));
    https2.On("/hook", support::SlackWebhook);
    const std::string got = support::DescribeStatus(post(http1.URL("/hook")));
    ASSERT_EQ(https2.Requests().size(), 1u);
    const support::Request r = https2.Requests()[0];
    if (c.delivered) {
      EXPECT_EQ(got, "(success)");
      EXPECT_EQ(r.method, "POST");
      EXPECT_EQ(r.body, R"({"text":"hello"})");
    } else {
      EXPECT_EQ(got, "slack webhook failed: status=400 body=invalid_payload");
      EXPECT_EQ(r.method, "GET");
    }
  }
}

// Real Apache and nginx redirect the webhook to https as administrators write it; Apache
// re-encodes the path it sends back, nginx sends the path as it came, dot segments and all.
// Each redirect either delivers the message or fails: a 301 always delivers, and so does a
// 302 to the same URL in another form; a 302 to another URL is a GET that the receiver
// refuses.
TEST_F(Webhook, RealServersMovingToHttpsKeepTheMessage) {
  support::TestCA ca;
  ASSERT_EQ(ca.Problem(), "");
  ScopedEnv trust("SSL_CERT_FILE", ca.CAFile());
  TestServer receiver(ca.CertFile(), ca.KeyFile());
  ASSERT_EQ(receiver.Problem(), "");
  receiver.OnOther(support::SlackWebhook);
  const std::string to = "https://127.0.0.1:" + std::to_string(receiver.Port());
  struct Server {
    support::WebServerKind kind;
    int status;
    std::string directive;
  };
  const std::vector<Server> servers = {
      {support::WebServerKind::kApache, 301, "Redirect permanent / " + to + "/"},
      {support::WebServerKind::kApache, 302, "Redirect temp / " + to + "/"},
      {support::WebServerKind::kNginx, 301,
       "return 301 https://$host:" + std::to_string(receiver.Port()) + "$request_uri;"},
      {support::WebServerKind::kNginx, 302,
       "return 302 https://$host:" + std::to_string(receiver.Port()) + "$request_uri;"},
  };
  const std::vector<std::string> paths = {
      "/services/%7euser/hook", "/services/%C3%BC/hook", "/services/\xC3\xBC/hook",
      "/services//hook",        "/services/./hook",      "/services/x/../hook",
  };
  for (const Server& s : servers) {
    support::WebServer server(s.kind, s.directive);
    if (!server.Installed())
      GTEST_SKIP() << server.Name() << " is not installed (scripts/test installs it)";
    ASSERT_EQ(server.Problem(), "");
    for (const std::string& path : paths) {
      SCOPED_TRACE(std::string(server.Name()) + " " + std::to_string(s.status) + " " + path);
      const std::size_t before = receiver.Requests().size();
      const std::string got = support::DescribeStatus(post(server.URL(path + "?k=v"), 10s));
      const std::vector<support::Request> seen = receiver.Requests();
      ASSERT_EQ(seen.size(), before + 1) << got;
      const support::Request& r = seen.back();
      // Apache merges the slashes, and a 302 to another URL is a GET.
      if (s.kind == support::WebServerKind::kApache && s.status == 302 &&
          path == "/services//hook") {
        EXPECT_EQ(got, "slack webhook failed: status=400 body=invalid_payload");
        EXPECT_EQ(r.method, "GET");
        continue;
      }
      EXPECT_EQ(got, "(success)") << r.method << " " << r.target;
      EXPECT_EQ(r.method, "POST");
      EXPECT_EQ(r.body, R"({"text":"hello"})");
    }
  }
}

// The move to https counts among the nine redirects, goes through the proxy that each
// scheme has, and keeps the secrets of both URLs out of a failure.
TEST_F(Webhook, MoveToHttpsIsOneRedirectOfTheChain) {
  support::TestCA ca;
  ASSERT_EQ(ca.Problem(), "");
  ScopedEnv trust("SSL_CERT_FILE", ca.CAFile());
  TestServer https(ca.CertFile(), ca.KeyFile());
  TestServer http;
  ASSERT_EQ(https.Problem() + http.Problem(), "");
  // /r/<n> on http: n more 307s on http, then a 301 to the same path on https.
  http.OnOther([&](const support::Request& r) {
    const int n = std::stoi(r.target.substr(3));
    if (n == 0)
      return Answer(301, "moved").Header("Location", https.URL(r.target));
    return Answer(307, "moved").Header("Location", "/r/" + std::to_string(n - 1));
  });
  https.On("/r/0", Answer(200, "ok"));
  https.On("/services/Tsecretpath/x", Answer(500, "no /services/Tsecretpath/x here"));
  http.On("/services/Tsecretpath/x",
          Answer(302).Header("Location", https.URL("/services/Tsecretpath/x")));

  EXPECT_EQ(support::DescribeStatus(post(http.URL("/r/8"))), "(success)");
  ASSERT_EQ(https.Requests().size(), 1u);
  EXPECT_EQ(https.Requests()[0].body, R"({"text":"hello"})");
  EXPECT_EQ(support::DescribeStatus(post(http.URL("/r/9"))),
            "Post \"" + origin(http.Port()) + "\": stopped after 10 redirects");
  EXPECT_EQ(https.Requests().size(), 1u);

  std::string got = support::DescribeStatus(post(http.URL("/services/Tsecretpath/x")));
  EXPECT_EQ(got.rfind("slack webhook failed: status=500 body=no ", 0), 0u) << got;
  EXPECT_EQ(got.find("Tsecretpath"), std::string::npos) << got;
  EXPECT_EQ(https.Requests().back().body, R"({"text":"hello"})");

  support::Tinyproxy proxy({https.Port()});
  ASSERT_EQ(proxy.Problem(), "");
  ScopedEnv httpProxy("http_proxy", proxy.URL());
  ScopedEnv httpsProxy("https_proxy", proxy.URL());
  const std::size_t before = https.Requests().size();
  EXPECT_EQ(support::DescribeStatus(post(http.URL("/r/0"))), "(success)");
  ASSERT_EQ(https.Requests().size(), before + 1);
  EXPECT_EQ(https.Requests().back().body, R"({"text":"hello"})");
  EXPECT_NE(http.Requests().back().Header("Via").value_or("").find("tinyproxy"), std::string::npos);
  EXPECT_NE(proxy.Log().find("CONNECT 127.0.0.1:" + std::to_string(https.Port())),
            std::string::npos);
}

TEST_F(Webhook, RedirectEdgeCases) {
  TestServer server;
  ASSERT_EQ(server.Problem(), "");
  TestServer other;
  ASSERT_EQ(other.Problem(), "");
  other.On("/there", Answer(204));
  server.On("/no-location", Answer(302, "nowhere"));
  server.On("/to-ftp", Answer(307).Header("Location", "ftp://127.0.0.1/x"));
  server.On("/to-other", Answer(307).Header("Location", other.URL("/there")));
  // Each hop takes 300 ms: the one limit covers the whole chain.
  server.OnOther([](const support::Request& r) {
    int n = std::stoi(r.target.substr(6));
    return Answer(307).Header("Location", "/slow/" + std::to_string(n + 1)).Delay(300ms);
  });
  EXPECT_EQ(support::DescribeStatus(post(server.URL("/no-location"))),
            "slack webhook failed: status=302 body=nowhere");
  EXPECT_EQ(support::DescribeStatus(post(server.URL("/to-ftp"))),
            "Post \"" + origin(server.Port()) +
                "\": redirect to an unusable URL: " + support::NotHttpText("ftp"));
  EXPECT_EQ(support::DescribeStatus(post(server.URL("/to-other"))), "(success)");
  EXPECT_EQ(other.Requests().at(0).body, R"({"text":"hello"})");
  server.On("/stalled", Answer(302, "moved away").Header("Location", "/x").StallAfter(2));
  EXPECT_EQ(support::DescribeStatus(post(server.URL("/stalled"), 500ms))
                .rfind("Post \"" + origin(server.Port()) + "\": Timeout was reached", 0),
            0u);
  std::string slow = support::DescribeStatus(post(server.URL("/slow/0"), 1s));
  EXPECT_NE(slow.find("Timeout was reached"), std::string::npos) << slow;
}

TEST_F(Webhook, RefusesOtherSchemesWithoutConnecting) {
  RawServer server(rawAnswer("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
  ASSERT_EQ(server.Problem(), "");
  std::string hostport = "127.0.0.1:" + std::to_string(server.Port());
  struct Case {
    std::string url, want;
  };
  const std::vector<Case> cases = {
      {"ftp://" + hostport + "/x", "invalid webhook URL: " + support::NotHttpText("ftp")},
      {hostport + "/x", "invalid webhook URL: it must start with http:// or https://"},
      {"gopher2://" + hostport + "/x",
       "invalid webhook URL: it must start with http:// or https://"},
      {"http://127.0.0.1:99999/x",
       "invalid webhook URL: Port number was not a decimal number between 0 and 65535"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(support::DescribeStatus(post(c.url)), c.want);
  }
  EXPECT_EQ(server.Connections(), 0);
}

TEST_F(Webhook, TakesProxiesFromTheEnvironment) {
  support::TestCA ca;
  ASSERT_EQ(ca.Problem(), "");
  TestServer http;
  TestServer https(ca.CertFile(), ca.KeyFile());
  ASSERT_EQ(http.Problem() + https.Problem(), "");
  http.On("/hook", Answer(200, "ok"));
  https.On("/hook", Answer(200, "ok"));
  support::Tinyproxy proxy({https.Port()});
  ASSERT_EQ(proxy.Problem(), "");
  // The same proxy behind TLS: an https proxy.
  support::TlsFront tlsProxy(ca.CertFile(), ca.KeyFile(), proxy.Port());
  ASSERT_EQ(tlsProxy.Problem(), "");
  ScopedEnv trust("SSL_CERT_FILE", ca.CAFile());
  const std::string dead = "http://127.0.0.1:" + std::to_string(support::RefusedPort());
  const std::string connect = "CONNECT 127.0.0.1:" + std::to_string(https.Port()) + " ";
  auto count = [](const std::string& log, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
      ++n;
    return n;
  };

  struct Case {
    const char* name;
    bool tls;
    // "PROXY" stands for tinyproxy, "TLSPROXY" for it as an https proxy.
    std::vector<std::pair<const char*, std::string>> env;
    bool proxied;
  };
  const std::vector<Case> cases = {
      {"http_proxy", false, {{"http_proxy", "PROXY"}}, true},
      {"HTTP_PROXY", false, {{"HTTP_PROXY", "PROXY"}}, true},
      {"lower case wins", false, {{"http_proxy", "PROXY"}, {"HTTP_PROXY", dead}}, true},
      {"CGI ignores HTTP_PROXY", false, {{"HTTP_PROXY", dead}, {"REQUEST_METHOD", "POST"}}, false},
      {"CGI keeps http_proxy", false, {{"http_proxy", "PROXY"}, {"REQUEST_METHOD", "GET"}}, true},
      {"https_proxy for https", true, {{"https_proxy", "PROXY"}, {"http_proxy", dead}}, true},
      {"HTTPS_PROXY for https", true, {{"HTTPS_PROXY", "PROXY"}}, true},
      {"https proxy for http", false, {{"http_proxy", "TLSPROXY"}}, true},
      {"https proxy for https", true, {{"https_proxy", "TLSPROXY"}}, true},
      {"http_proxy not for https", true, {{"http_proxy", dead}}, false},
      {"NO_PROXY", false, {{"http_proxy", dead}, {"NO_PROXY", "127.0.0.1"}}, false},
      {"no_proxy wins",
       false,
       {{"http_proxy", dead}, {"no_proxy", "127.0.0.1"}, {"NO_PROXY", "example.com"}},
       false},
      {"ALL_PROXY is not used", false, {{"ALL_PROXY", dead}, {"all_proxy", dead}}, false},
      // An empty variable is an unset one.
      {"empty http_proxy", false, {{"http_proxy", ""}, {"HTTP_PROXY", "PROXY"}}, true},
      {"empty https_proxy", true, {{"https_proxy", ""}, {"HTTPS_PROXY", "PROXY"}}, true},
      {"empty no_proxy",
       false,
       {{"http_proxy", dead}, {"no_proxy", ""}, {"NO_PROXY", "127.0.0.1"}},
       false},
      // NO_PROXY as decided here, not by libcurl: ports, blocks, subdomains.
      {"NO_PROXY for this port",
       false,
       {{"http_proxy", dead}, {"NO_PROXY", "127.0.0.1:" + std::to_string(http.Port())}},
       false},
      {"NO_PROXY for another port",
       false,
       {{"http_proxy", "PROXY"}, {"NO_PROXY", "127.0.0.1:1"}},
       true},
      {"NO_PROXY block", true, {{"https_proxy", dead}, {"NO_PROXY", "x.test, 127.0.0.0/8"}}, false},
      {"NO_PROXY name", true, {{"https_proxy", "PROXY"}, {"NO_PROXY", "127.0.0"}}, true},
      // libcurl would take the space for a separator too.
      {"NO_PROXY separated by commas only",
       false,
       {{"http_proxy", "PROXY"}, {"NO_PROXY", "x.test 127.0.0.1"}},
       true},
      {"NO_PROXY *", true, {{"https_proxy", dead}, {"no_proxy", " * "}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<ScopedEnv>> env;
    for (const auto& [name, value] : c.env)
      env.push_back(std::make_unique<ScopedEnv>(name, value == "PROXY"      ? proxy.URL()
                                                      : value == "TLSPROXY" ? tlsProxy.URL()
                                                                            : value));
    TestServer& server = c.tls ? https : http;
    std::size_t before = server.Requests().size();
    std::size_t tunnels = count(proxy.Log(), connect);
    ASSERT_EQ(support::DescribeStatus(post(server.URL("/hook"))), "(success)");
    std::vector<support::Request> got = server.Requests();
    ASSERT_EQ(got.size(), before + 1);
    std::string via = got.back().Header("Via").value_or("");
    // A tunnel leaves the request alone; only the proxy's log shows it.
    if (c.tls)
      EXPECT_EQ(count(proxy.Log(), connect), tunnels + (c.proxied ? 1 : 0));
    else
      EXPECT_EQ(via.find("tinyproxy") != std::string::npos, c.proxied) << via;
  }
}

// A failure at the proxy names the proxy by host and port, not the webhook's host, and a
// proxy that cannot be used is never passed over for a direct connection.
TEST_F(Webhook, NamesTheProxyWhereItFailed) {
  support::TestCA ca;
  support::TestCA stranger;
  ASSERT_EQ(ca.Problem(), "");
  ASSERT_EQ(stranger.Problem(), "");
  TestServer http;
  TestServer https(ca.CertFile(), ca.KeyFile());
  TestServer untrustedHook(stranger.CertFile(), stranger.KeyFile());
  // HTTPS servers standing in as proxies: their handshake fails before any proxying.
  TestServer untrustedProxy(stranger.CertFile(), stranger.KeyFile());
  TestServer misnamedProxy(ca.WrongNameCertFile(), ca.WrongNameKeyFile());
  for (const TestServer* s : {&http, &https, &untrustedHook, &untrustedProxy, &misnamedProxy})
    ASSERT_EQ(s->Problem(), "");
  http.On("/hook", Answer(200, "ok"));
  https.On("/hook", Answer(200, "ok"));
  untrustedHook.On("/hook", Answer(200, "ok"));
  support::Tinyproxy proxy({untrustedHook.Port()});
  ASSERT_EQ(proxy.Problem(), "");
  support::TlsFront tlsProxy(ca.CertFile(), ca.KeyFile(), proxy.Port());
  ASSERT_EQ(tlsProxy.Problem(), "");
  // A proxy that takes the request and never answers it.
  RawServer silent([](RawConnection& c) {
    c.ReadHead();
    c.WaitForClose();
  });
  ASSERT_EQ(silent.Problem(), "");
  ScopedEnv trust("SSL_CERT_FILE", ca.CAFile());
  const int closed = support::RefusedPort();
  const std::string at = "127.0.0.1:";
  auto port = [](int p) { return std::to_string(p); };
  // After "proxy <host>:<port>: " the text is libcurl's, whose wording varies by version:
  // its description of the failure is judged, as the libcurl at hand words it.
  const std::string refused = curl_easy_strerror(CURLE_COULDNT_CONNECT);
  const std::string unverified = curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION);

  struct Case {
    const char* name;
    std::string url;
    const char* variable;
    std::string setting;
    std::string start, end;  // of the text
  };
  const std::vector<Case> cases = {
      {"closed port, http", http.URL("/hook"), "http_proxy",
       "http://puser:ppass@" + at + port(closed),
       "Post \"" + origin(http.Port()) + "\": proxy " + at + port(closed) + ": ", refused},
      {"closed port, https", https.URL("/hook"), "https_proxy", at + port(closed),
       "Post \"" + origin(https.Port(), "https") + "\": proxy " + at + port(closed) + ": ",
       refused},
      {"untrusted proxy, http", http.URL("/hook"), "http_proxy",
       "https://puser:ppass@" + at + port(untrustedProxy.Port()),
       "Post \"" + origin(http.Port()) + "\": proxy " + at + port(untrustedProxy.Port()) + ": " +
           unverified,
       ""},
      {"untrusted proxy, https", https.URL("/hook"), "HTTPS_PROXY",
       "https://" + at + port(untrustedProxy.Port()),
       "Post \"" + origin(https.Port(), "https") + "\": proxy " + at + port(untrustedProxy.Port()) +
           ": " + unverified,
       ""},
      {"proxy of another name", https.URL("/hook"), "https_proxy",
       "https://" + at + port(misnamedProxy.Port()),
       "Post \"" + origin(https.Port(), "https") + "\": proxy " + at + port(misnamedProxy.Port()) +
           ": " + unverified,
       ""},
      {"tunnel refused", https.URL("/hook"), "https_proxy", proxy.URL(),
       "Post \"" + origin(https.Port(), "https") + "\": proxy " + at + port(proxy.Port()) +
           ": Failure when receiving data from the peer (CONNECT tunnel failed, response 403)",
       ""},
      {"socks proxy on a closed port", https.URL("/hook"), "https_proxy",
       "socks5h://puser:ppass@" + at + port(closed),
       "Post \"" + origin(https.Port(), "https") + "\": proxy " + at + port(closed) + ": ",
       refused},
      {"no answer to CONNECT", https.URL("/hook"), "https_proxy", silent.URL(""),
       "Post \"" + origin(https.Port(), "https") + "\": proxy " + at + port(silent.Port()) +
           ": Timeout was reached (",
       ")"},
      // A proxy that forwards the request may be waiting for the webhook: no telling whose.
      {"no answer to a forwarded request", http.URL("/hook"), "http_proxy", silent.URL(""),
       "Post \"" + origin(http.Port()) + "\": Timeout was reached (", ")"},
      // Through a tunnel that stands, the webhook's own certificate is the webhook's failure.
      {"untrusted webhook through the proxy", untrustedHook.URL("/hook"), "https_proxy",
       proxy.URL(), "Post \"" + origin(untrustedHook.Port(), "https") + "\": " + unverified, ""},
      // libcurl describes this one as a failed handshake, not as a certificate refused.
      {"untrusted webhook through an https proxy", untrustedHook.URL("/hook"), "https_proxy",
       tlsProxy.URL(),
       "Post \"" + origin(untrustedHook.Port(), "https") + "\": SSL connect error (", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv env(c.variable, c.setting);
    // Only the cases that end at the time limit wait for it; the others keep a limit that a
    // loaded machine's handshakes through two proxies stay well inside.
    const bool waits = c.start.ends_with("Timeout was reached (");
    std::string got = support::DescribeStatus(post(c.url, waits ? 700ms : 10s));
    EXPECT_EQ(got.substr(0, c.start.size()), c.start);
    EXPECT_EQ(got.substr(got.size() - std::min(got.size(), c.end.size())), c.end) << got;
    for (const char* secret : {"puser", "ppass"})
      EXPECT_EQ(got.find(secret), std::string::npos) << got;
  }
  EXPECT_EQ(http.Requests().size(), 0u);
  EXPECT_EQ(https.Requests().size(), 0u);
  EXPECT_EQ(untrustedHook.Requests().size(), 0u);
}

TEST_F(Webhook, SurvivesAPeerThatDropsMidRequest) {
  RawServer server([](RawConnection& c) {
    c.ReadHead();
    c.Read(1000);
    c.Reset();
  });
  ASSERT_EQ(server.Problem(), "");
  std::string got =
      support::DescribeStatus(post(server.URL("/"), 5s, "", std::string(8 << 20, 'z')));
  EXPECT_EQ(got.rfind("Post \"" + origin(server.Port()) + "\": ", 0), 0u) << got;
}

// The request after a redirect goes out on the same connection over HTTP/2 too; a refusal
// of that stream is named as the server said it.
TEST_F(Webhook, RefusalAfterARedirectIsNamed) {
  if (const std::string why = withoutHttp2(); !why.empty())
    GTEST_SKIP() << why;
  support::TestCA ca;
  ASSERT_EQ(ca.Problem(), "");
  ScopedEnv trust("SSL_CERT_FILE", ca.CAFile());
  for (const Refusal& c : refusals()) {
    SCOPED_TRACE(c.name);
    support::H2Server server(ca.CertFile(), ca.KeyFile(), {support::H2Reply::kRedirect, c.reply});
    ASSERT_EQ(server.Problem(), "");
    EXPECT_EQ(support::DescribeStatus(post(server.URL("/hook"), 5s)),
              "Post \"" + origin(server.Port(), "https") + "\": " + c.want);
    std::vector<support::H2Request> got = server.Requests();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].method, "POST");
    EXPECT_EQ(got[1].path, "/next");
    EXPECT_EQ(got[1].body, R"({"text":"hello"})");
  }
}

// The request after a redirect goes out on the same connection. When the server closes it
// once it has read that request, without an answer, the request is not sent again on a
// new one.
TEST_F(Webhook, RequestOnAConnectionThatClosesIsNotSentAgain) {
  std::mutex mutex;
  std::vector<std::string> heads;
  auto request = [&](RawConnection& c) {
    std::string head = c.ReadHead();
    if (head.empty())
      return false;
    std::size_t at = head.find("Content-Length: ");
    if (at != std::string::npos)
      c.Read(std::stoul(head.substr(at + 16)));
    std::lock_guard<std::mutex> lock(mutex);
    heads.push_back(head.substr(0, head.find("\r\n")));
    return true;
  };
  std::atomic<int> accepted{0};
  RawServer server([&](RawConnection& c) {
    // Any connection after the first only records what is sent on it.
    if (!request(c) || accepted++ > 0)
      return;
    c.Write("HTTP/1.1 307 Temporary Redirect\r\nLocation: /next\r\nContent-Length: 0\r\n\r\n");
    request(c);
  });
  ASSERT_EQ(server.Problem(), "");
  EXPECT_EQ(support::DescribeStatus(post(server.URL("/hook"), 5s)),
            "Post \"" + origin(server.Port()) +
                "\": the connection closed before an answer came; it was not sent again");
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(heads, (std::vector<std::string>{"POST /hook HTTP/1.1", "POST /next HTTP/1.1"}));
}

TEST_F(Webhook, ErrorTextsShowNoSecrets) {
  support::TestCA ca;
  ASSERT_EQ(ca.Problem(), "");
  TestServer http;
  TestServer https(ca.CertFile(), ca.KeyFile());
  ASSERT_EQ(http.Problem() + https.Problem(), "");
  http.On("/services/Tsecretpath/x", Answer(500, "oops"));
  http.On("/silent", Answer(200).Delay(support::kForever));
  const int closed = support::RefusedPort();
  const std::string deadHop = "http://127.0.0.1:" + std::to_string(closed) + "/redirsecret";
  http.On("/away", Answer(307).Header("Location", deadHop));
  http.OnOther(
      [](const support::Request& r) { return Answer(302).Header("Location", r.target + "x"); });
  const std::string secrets = "hookuser:hookpass@";
  const std::string tail = "/services/Tsecretpath/x?token=querysecret#fragsecret";
  auto url = [&](const std::string& scheme_host) {
    std::size_t at = scheme_host.find("://");
    return scheme_host.substr(0, at + 3) + secrets + scheme_host.substr(at + 3) + tail;
  };
  auto at = [&](const TestServer& s, const char* path) {
    std::string u = s.URL(path);
    return u.substr(0, u.find("://") + 3) + secrets + u.substr(u.find("://") + 3) +
           "?token=querysecret";
  };

  struct Case {
    const char* name;
    std::string url;
    std::string proxy;
    std::string start;  // how the text begins
  };
  const std::string local = "127.0.0.1:" + std::to_string(closed);
  const std::vector<Case> cases = {
      {"connection refused", url("http://" + local), "", "Post \"http://" + local + "\": "},
      {"time limit", at(http, "/silent"), "", "Post \"http://127.0.0.1:"},
      {"TLS failure", url(https.URL("")), "", "Post \"https://127.0.0.1:"},
      {"bad scheme", url("ftp://127.0.0.1"), "", "invalid webhook URL: "},
      {"no scheme", (secrets + "127.0.0.1" + tail), "", "invalid webhook URL: "},
      {"malformed", url("http://bad host"), "", "invalid webhook URL: "},
      {"proxy refused", url(http.URL("")), "http://proxyuser:proxypass@" + local,
       "Post \"http://127.0.0.1:"},
      {"proxy malformed", url(http.URL("")), "http://proxyuser:proxypass@[bad",
       "invalid proxy URL in http_proxy: "},
      {"proxy with a control character", url(http.URL("")), "http://proxyuser:proxy%0a@" + local,
       "invalid proxy URL in http_proxy: "},
      {"redirect limit", at(http, "/loop"), "", "Post \"http://127.0.0.1:"},
      {"redirect to a dead host", at(http, "/away"), "", "Post \"http://" + local + "\": "},
      {"error status", url(http.URL("")), "", "slack webhook failed: status=500 body=oops"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv proxy("http_proxy", c.proxy.empty() ? std::nullopt : std::optional(c.proxy));
    std::string got = support::DescribeStatus(post(c.url, 1s));
    EXPECT_EQ(got.rfind(c.start, 0), 0u) << got;
    for (const char* secret : {"hookuser", "hookpass", "Tsecretpath", "services", "querysecret",
                               "fragsecret", "proxyuser", "proxypass", "redirsecret"})
      EXPECT_EQ(got.find(secret), std::string::npos) << secret << " in: " << got;
    EXPECT_EQ(got.find('\n'), std::string::npos) << got;
  }
}

// An error page that echoes the request, as proxies' and servers' pages do, shows the
// rest of its body but not the webhook's secret path and query.
TEST_F(Webhook, ErrorBodyEchoingTheRequestKeepsTheSecretOut) {
  TestServer server;
  ASSERT_EQ(server.Problem(), "");
  server.OnOther([](const support::Request& r) {
    return Answer(404, "<p>No route to " + r.target + "</p>\n<p>try again</p>\n");
  });
  EXPECT_EQ(support::DescribeStatus(
                post(server.URL("/services/T0SECRET/B0SECRET/xyzSECRET?token=qSECRET"))),
            "slack webhook failed: status=404 body=<p>No route to [redacted]?[redacted]</p>\\n"
            "<p>try again</p>");
  // Echoed in lower case, as some servers write what they route by.
  server.OnOther([](const support::Request& r) {
    std::string lower = r.target;
    for (char& c : lower)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return Answer(404, "no route to " + lower);
  });
  EXPECT_EQ(
      support::DescribeStatus(post(server.URL("/services/T0ABCDEF/B0BBBBBBB/SECRETTOKEN1234XYZ"))),
      "slack webhook failed: status=404 body=no route to [redacted]");
}

// Where the 2048-byte cut falls inside an echo of the secret path, the piece before the cut
// is a secret's beginning: shown only when shorter than the shortest secret redacted.
TEST_F(Webhook, ErrorBodyCutInsideAnEchoedSecretKeepsItOut) {
  TestServer server;
  ASSERT_EQ(server.Problem(), "");
  const std::string path = "/services/T0SECRET/B0SECRET/xyzSECRET";
  struct Case {
    std::size_t piece;  // bytes of the path before the cut
    std::string tail;   // how the text ends
  };
  const std::vector<Case> cases = {
      {path.size() - 1, "=[redacted]"},
      {10, "=[redacted]"},
      {4, "=[redacted]"},
      {3, "=/se"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.piece);
    const std::string before = "path=";
    const std::string padding(2048 - before.size() - c.piece, 'p');
    server.OnOther([padding, before](const support::Request& r) {
      return Answer(404, padding + before + r.target + " was not found");
    });
    std::string got = support::DescribeStatus(post(server.URL(path)));
    EXPECT_EQ(got, "slack webhook failed: status=404 body=" + padding + "path" + c.tail);
  }
}

// Servers and proxies that echo the request's headers show the Basic credentials made of
// the URLs' user information as [redacted]: of the webhook's URL, of a redirect's target and
// of the proxy.
TEST_F(Webhook, ErrorBodyEchoingCredentialsKeepsThemOut) {
  auto echo = [](const support::Request& r) {
    return Answer(502, "auth=" + r.Header("Authorization").value_or("-") +
                           " proxy=" + r.Header("Proxy-Authorization").value_or("-"));
  };
  TestServer server;
  TestServer proxy;
  ASSERT_EQ(server.Problem() + proxy.Problem(), "");
  const std::string hostport = "127.0.0.1:" + std::to_string(server.Port());
  server.On("/hop",
            Answer(307).Header("Location", "http://hopuser:hop%70ass@" + hostport + "/echo"));
  server.OnOther(echo);
  proxy.OnOther(echo);
  struct Case {
    const char* name;
    std::string url, proxy, want;
  };
  const std::vector<Case> cases = {
      {"webhook", "http://hookuser:hook%70ass@" + hostport + "/echo", "",
       "auth=Basic [redacted] proxy=-"},
      {"user without password", "http://hookuser@" + hostport + "/echo", "",
       "auth=Basic [redacted] proxy=-"},
      {"password without user", "http://:hookpass@" + hostport + "/echo", "",
       "auth=Basic [redacted] proxy=-"},
      {"redirect target", server.URL("/hop"), "", "auth=Basic [redacted] proxy=-"},
      {"proxy", "http://hookuser:hookpass@" + hostport + "/echo",
       "http://proxyuser:proxy%70ass@127.0.0.1:" + std::to_string(proxy.Port()),
       "auth=Basic [redacted] proxy=Basic [redacted]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv env("http_proxy", c.proxy.empty() ? std::nullopt : std::optional(c.proxy));
    EXPECT_EQ(support::DescribeStatus(post(c.url)),
              "slack webhook failed: status=502 body=" + c.want);
  }
  // The echo is real: the credentials did arrive.
  ASSERT_FALSE(proxy.Requests().empty());
  EXPECT_EQ(proxy.Requests().back().Header("Proxy-Authorization"),
            "Basic cHJveHl1c2VyOnByb3h5cGFzcw==");
}

}  // namespace
