// The installed shape of the program: the real binary, started as a process with its
// standard streams wired up in the ways users and scripts wire them, against a real
// server on 127.0.0.1.
#include <unistd.h>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/help_text.h"
#include "support/describe.h"
#include "support/emulation.h"
#include "support/h2_server.h"
#include "support/process.h"
#include "support/slack_receiver.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"
#include "support/test_server.h"
#include "support/tinyproxy.h"

namespace {

using expected::kHelp;
using support::Sink;
using support::Stdin;
using Words = std::vector<std::string>;

const std::string kHelpText(kHelp);
const std::string kMessageRequired = "message is required. provide args or pipe via stdin\n";

support::Invocation hookcast(Words args, Stdin in = Stdin::kClosed) {
  support::Invocation invocation;
  invocation.program = HOOKCAST_BINARY;
  invocation.args = std::move(args);
  invocation.env = support::QuietEnvironment();
  invocation.in = in;
  return invocation;
}

// Why a test cannot pass where the binary runs under user-mode emulation (its process is
// then the emulator's), or "" where it runs on the processor itself.
std::string emulatedBecause(const std::string& why) {
  const std::string emulator = support::EmulatorOf(HOOKCAST_BINARY);
  return emulator.empty() ? "" : "the binary runs under " + emulator + ": " + why;
}

// Just below the lowest limit that a run needs, it is the emulator that runs out of
// memory, and it ends with a message and status of its own (255), not the program's line.
const char kNoLimitUnderEmulation[] =
    "under the low address-space limits that the program must survive, qemu itself fails";

support::ChildResult run(const support::Invocation& invocation) {
  support::ChildResult result = support::RunChild(invocation);
  EXPECT_EQ(result.failure, "");
  EXPECT_FALSE(result.killed) << "the child ran out of time";
  EXPECT_EQ(result.signal, 0);
  return result;
}

TEST(Binary, AnswersWithoutAServer) {
  struct Case {
    Words args;
    Stdin in;
    int status;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {{"--help"}, Stdin::kClosed, 0, kHelpText + kHelpText, ""},
      {{"-V", "--title", "t", "word"}, Stdin::kNull, 0, HOOKCAST_VERSION_LINE "\n", ""},
      {{"--version"}, Stdin::kTerminal, 0, HOOKCAST_VERSION_LINE "\n", ""},
      {{}, Stdin::kNull, 2, "", kMessageRequired + kHelpText},
      {{"--title", "t"}, Stdin::kTerminal, 2, "", kMessageRequired + kHelpText},
      {{},
       Stdin::kPipe,
       2,
       "",
       "Slack webhook URL is required. Set --webhook or SLACK_WEBHOOK_URL.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(support::DescribeWords(c.args));
    support::Invocation invocation = hookcast(c.args, c.in);
    invocation.input = "unread message";
    const support::ChildResult result = run(invocation);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
}

TEST(Binary, DefaultBuildStringsMakeTheVersionLine) {
  if (std::string(HOOKCAST_VERSION_LINE) != "dev (none, unknown)")
    GTEST_SKIP() << "built with the strings " HOOKCAST_VERSION_LINE;
  const support::ChildResult result = run(hookcast({"--version"}));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "dev (none, unknown)\n");
}

TEST(Binary, KeepsTheOrderOfWritesOnASharedDestination) {
  support::Invocation invocation = hookcast({"--webhook", "http://127.0.0.1:1/", "-x", "hello"});
  invocation.err = Sink::kShared;
  const support::ChildResult result = run(invocation);
  EXPECT_EQ(result.status, 2);
  const std::string line = "flag provided but not defined: -x\n";
  EXPECT_EQ(result.out, line + kHelpText + line + kHelpText);
}

// `hookcast --timeout "$SLACK_WEBHOOK_URL" hi` and `hookcast "--$SLACK_WEBHOOK_URL"`: the
// URL given where it does not belong shows its scheme, host and port, never its path, in
// both copies of the line; the run still stops at the option error.
TEST(Binary, OptionErrorsShowNoWebhookURLPath) {
  const std::string url = "https://hooks.example/services/T0AAAAAAA/B0BBBBBBB/SECRETTOKEN1234XYZ";
  struct Case {
    Words args;
    std::string line;
  };
  const Case cases[] = {
      {{"--timeout", url, "hi"},
       "invalid value \"https://hooks.example\" for flag -timeout: parse error\n"},
      {{"--" + url}, "flag provided but not defined: -https://hooks.example\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(support::DescribeWords(c.args));
    support::Invocation invocation = hookcast(c.args, Stdin::kPipe);
    invocation.env.push_back("SLACK_WEBHOOK_URL=" + url);
    invocation.err = Sink::kShared;
    const support::ChildResult result = run(invocation);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, c.line + kHelpText + c.line + kHelpText);
    EXPECT_EQ(result.out.find("SECRETTOKEN"), std::string::npos);
  }
}

// A large message read from a regular file is held once, beside its body: the run's peak
// memory is the message, the body (its size and no more) and the program's own few MiB,
// where a third copy of the message, or a buffer grown by doubling, would take a third
// of it more. The body is the message's bytes.
TEST(Binary, ALargeMessageFromAFileIsHeldOnceBesideItsBody) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory and quarantine are counted in the peak";
#endif
  if (const std::string why = emulatedBecause("the peak memory is the emulator's"); !why.empty())
    GTEST_SKIP() << why;
  // Written a piece at a time: the child's peak counts what this process holds when it
  // starts the child.
  constexpr std::size_t kSize = std::size_t{32} << 20;
  constexpr std::size_t kPiece = 70 << 10;
  std::string piece(kPiece, 'x');
  for (std::size_t i = 69; i < kPiece; i += 70)
    piece[i] = '\n';
  const support::TempDir dir;
  const std::string input = dir.Write("input", "");
  ASSERT_NE(input, "");
  FILE* file = std::fopen(input.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::size_t written = 0;
  for (; written + kPiece <= kSize; written += kPiece)
    ASSERT_EQ(std::fwrite(piece.data(), 1, kPiece, file), kPiece);
  ASSERT_EQ(std::fclose(file), 0);
  const std::size_t lineFeeds = written / 70;

  support::TestServer server;
  server.On("/hook", support::Answer(200, "ok"));
  support::Invocation invocation;
  invocation.program = "/bin/sh";
  invocation.args = {"-c", "exec \"$0\" --webhook \"$1\" <\"$2\"", HOOKCAST_BINARY,
                     server.URL("/hook"), input};
  invocation.env = support::QuietEnvironment();
  invocation.limit = std::chrono::seconds(60);
  const support::ChildResult result = run(invocation);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "ok\n");
  EXPECT_GT(result.peak_kib, 0);
  EXPECT_LT(static_cast<std::size_t>(result.peak_kib) * 1024, 2 * written + (std::size_t{20} << 20))
      << "peak " << result.peak_kib << " KiB for a message of " << (written >> 10) << " KiB";
  const std::vector<std::string> bodies = server.Bodies();
  ASSERT_EQ(bodies.size(), 1u);
  // {"text":"..."} around the text, each line feed escaped, the last one trimmed away.
  EXPECT_EQ(bodies[0].size(), 11 + (written - 1) + (lineFeeds - 1));
  EXPECT_EQ(bodies[0].compare(0, 9, "{\"text\":\""), 0);
}

// A message larger than the memory the process may have: reading it ends with the one
// text of memory running out, after the read failure's prefix.
TEST(Binary, MessageLargerThanTheAddressSpaceIsOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under an address-space limit";
#endif
  if (const std::string why = emulatedBecause(kNoLimitUnderEmulation); !why.empty())
    GTEST_SKIP() << why;
  const support::TempDir dir;
  const std::string input = dir.Write("input", "");
  ASSERT_NE(input, "");
  // 1 GiB of holes: nothing on disk, but a regular file of that size to read.
  ASSERT_EQ(::truncate(input.c_str(), off_t{1} << 30), 0);
  support::Invocation invocation;
  invocation.program = "/bin/sh";
  invocation.args = {"-c", "ulimit -v 262144 && exec \"$0\" --webhook http://127.0.0.1:1/x <\"$1\"",
                     HOOKCAST_BINARY, input};
  invocation.env = support::QuietEnvironment();
  invocation.in = Stdin::kNull;
  const support::ChildResult result = support::RunChild(invocation);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "read message error: out of memory\n");
}

// `ulimit -v` so small that memory runs out while the program starts: below what the
// dynamic loader needs it refuses to start the program (status 127), and in a statically
// linked binary the C library's own start-up code may end with a signal; once the program
// runs, every limit ends with a line of the program's and status 1, never with a signal.
TEST(Binary, AddressSpaceLimitEndsWithALineNotASignal) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under an address-space limit";
#endif
  if (const std::string why = emulatedBecause(kNoLimitUnderEmulation); !why.empty())
    GTEST_SKIP() << why;
  const std::string origin = "http://127.0.0.1:" + std::to_string(support::RefusedPort());
  const std::string refused = "send failed: Post \"" + origin + "\": ";
  auto under = [&](long kib, const Words& words = {}) {
    Words args = words;
    for (const std::string& w : {std::string("--webhook"), origin + "/x", std::string("m")})
      args.push_back(w);
    const support::Invocation invocation =
        support::UnderAddressSpaceLimit(kib, HOOKCAST_BINARY, args);
    support::ChildResult result = support::RunChild(invocation);
    EXPECT_EQ(result.failure, "");
    EXPECT_FALSE(result.killed) << "the child ran out of time";
    return result;
  };
  // Whether the program's own code ran under the limit: a version request with the same
  // words prints its line.
  auto started = [&](long kib) {
    const support::ChildResult r = under(kib, {"-V"});
    return r.status == 0 && r.out == HOOKCAST_VERSION_LINE "\n";
  };
  auto lastLine = [](const std::string& err) {
    const std::size_t end = err.empty() ? 0 : err.size() - 1;
    const std::size_t start = err.rfind('\n', end == 0 ? 0 : end - 1);
    return err.substr(start == std::string::npos || end == 0 ? 0 : start + 1);
  };
  auto normal = [&](const support::ChildResult& r) {
    return r.status == 1 && r.err.rfind(refused, 0) == 0;
  };
  // The lowest limit that leaves room for the whole run, found by halving. Below a few
  // MiB the kernel cannot even map the executable: exec fails past its point of return and
  // the kernel ends the process with SIGSEGV before any of it runs.
  long low = 4096;
  long high = 1 << 20;
  if (normal(under(low)) || !normal(under(high)))
    GTEST_SKIP() << "no limit between " << low << " and " << high << " KiB tells anything here";
  while (high - low > 4) {
    const long mid = low + (high - low) / 2;
    (normal(under(mid)) ? high : low) = mid;
  }
  int program_lines = 0;
  for (long kib = high - 4; kib > high - 800 && kib > 0; kib -= 8) {
    SCOPED_TRACE(std::to_string(kib) + " KiB");
    const support::ChildResult r = under(kib);
    if (r.status == 127 || (r.signal != 0 && !started(kib)))
      continue;  // the dynamic loader or the C library gave up before the program ran
    ASSERT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string line = lastLine(r.err);
    EXPECT_TRUE(line == "out of memory\n" || line == "send failed: out of memory\n" ||
                line.rfind(refused, 0) == 0)
        << r.err;
    ++program_lines;
  }
  EXPECT_GT(program_lines, 0);
}

class Delivery : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(server_.Problem(), "");
    server_.On("/hook", support::SlackWebhook);
    server_.On("/missing", support::Answer(404, "no_service\n"));
  }

  support::TestServer server_;
};

TEST_F(Delivery, DeliversFromWordsInputAndTheEnvironment) {
  struct Case {
    Words args;
    Stdin in;
    std::string input;
    std::string env;  // SLACK_WEBHOOK_URL, when not empty
    std::string body;
  };
  const std::string hook = server_.URL("/hook");
  const Case cases[] = {
      {{"--webhook", hook, "hello", "slack"}, Stdin::kClosed, "", "", R"({"text":"hello slack"})"},
      {{"-webhook=" + hook}, Stdin::kPipe, "  from\nstdin \n", "", R"({"text":"from\nstdin"})"},
      {{"--title", "T", "x"},
       Stdin::kNull,
       "",
       " " + hook + "\n",
       R"({"text":"T\nx","blocks":[{"type":"section","text":{"type":"mrkdwn","text":"*T*"}},)"
       R"({"type":"section","text":{"type":"mrkdwn","text":"x"}}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(support::DescribeWords(c.args));
    support::Invocation invocation = hookcast(c.args, c.in);
    invocation.input = c.input;
    if (!c.env.empty())
      invocation.env.push_back("SLACK_WEBHOOK_URL=" + c.env);
    const size_t before = server_.Requests().size();
    const support::ChildResult result = run(invocation);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "ok\n");
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> arrived = server_.Bodies();
    ASSERT_EQ(arrived.size(), before + 1);
    EXPECT_EQ(arrived.back(), c.body);
  }
}

std::string repeated(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i)
    out.append(s);
  return out;
}

std::string numbered(const char* format, std::size_t i) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, i, i);
  return buffer;
}

// `s` as the body of a JSON string, for texts whose only escapes are line feeds, quotes
// and backslashes.
std::string escaped(std::string_view s) {
  std::string out;
  for (const char c : s) {
    if (c == '\n')
      out += "\\n";
    else if (c == '"' || c == '\\')
      out += std::string("\\") + c;
    else
      out += c;
  }
  return out;
}

// Titled messages through the real binary, to the Slack-like receiver, at the edge of one
// section and far beyond it: a bold title and a text that each fit one section (3000
// UTF-16 units) give "text" and the two sections; a longer one gives "text" alone, the
// bold title on its first line, nothing cut and nothing added, whatever its length.
TEST_F(Delivery, SendsLongTitledMessagesAsTextAlone) {
  enum class Form { kSections, kTextAlone };
  struct Case {
    const char* name;
    std::string title;
    std::string text;
    Form form;
    std::string json = "";  // the text in the body, where it is not `escaped(text)`
  };
  std::string log;
  for (std::size_t i = 0; i < 5000; ++i)
    log +=
        numbered("%06zu 12:00:00 INFO step %zu of the nightly job finished, nothing to report", i)
            .substr(0, 79) +
        "\n";
  log.pop_back();
  std::string code = "```\n";
  for (std::size_t i = 0; code.size() < 9'000; ++i)
    code += numbered("cc -c module_%zu.c -o build/module_%zu.o\n", i);
  code += "```";
  const std::string flag = "\U0001F1E9\U0001F1EA";  // two regional indicators
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // ZWJ
  const std::string accented = "e\u0301";                                   // a combining accent
  const Case cases[] = {
      {"a text of exactly 3000 units", "T", std::string(3000, 'x'), Form::kSections},
      {"a text of 3001 units", "T", std::string(3001, 'x'), Form::kTextAlone},
      {"a bold title of exactly 3000 units", std::string(2998, 't'), "x", Form::kSections},
      {"a bold title of 3001 units", std::string(2999, 't'), "x", Form::kTextAlone},
      {"1500 emoji, two units each", "T", repeated("\U0001F680", 1500), Form::kSections},
      {"1501 emoji", "T", repeated("\U0001F680", 1501), Form::kTextAlone},
      {"750 flags, four units each", "T", repeated(flag, 750), Form::kSections},
      {"751 flags", "T", repeated(flag, 751), Form::kTextAlone},
      {"ZWJ emoji and combining accents past one section", "Family " + family,
       repeated(family + " " + accented + " ", 400) + "end", Form::kTextAlone},
      {"a malformed byte counts as the one U+FFFD it is sent as", "T",
       std::string(2999, 'x') + "\xff", Form::kSections, std::string(2999, 'x') + "\\ufffd"},
      {"two malformed bytes past one section", "T", std::string(2999, 'x') + "\xff\xff",
       Form::kTextAlone, std::string(2999, 'x') + "\\ufffd\\ufffd"},
      {"a 5,000-line log", "nightly job", log, Form::kTextAlone},
      {"a 9 kB code block", "build", code, Form::kTextAlone},
      {"a 1 MiB message", "T", std::string(1 << 20, 'x'), Form::kTextAlone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::Invocation invocation =
        hookcast({"--webhook", server_.URL("/hook"), "--title", c.title}, Stdin::kPipe);
    invocation.input = c.text;
    const size_t before = server_.Requests().size();
    const support::ChildResult result = run(invocation);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "ok\n");
    EXPECT_EQ(result.status, 0);
    const std::vector<std::string> arrived = server_.Bodies();
    ASSERT_EQ(arrived.size(), before + 1);
    const std::string text = c.json.empty() ? escaped(c.text) : c.json;
    const std::string title = escaped(c.title);
    const std::string body =
        c.form == Form::kTextAlone
            ? R"({"text":"*)" + title + R"(*\n)" + text + R"("})"
            : R"({"text":")" + title + R"(\n)" + text + R"(","blocks":[)" +
                  R"({"type":"section","text":{"type":"mrkdwn","text":"*)" + title + R"(*"}},)" +
                  R"({"type":"section","text":{"type":"mrkdwn","text":")" + text + R"("}}]})";
    EXPECT_TRUE(arrived.back() == body) << "the body is not the one expected";
  }
}

// A title that is only white space is no title; message words that are only white space
// leave the two sections, the second empty, which Slack refuses (a section's text has at
// least one character), as it does the one sent for them.
TEST_F(Delivery, WhiteSpaceTitlesAndWordsKeepTheirBodies) {
  struct Case {
    Words words;
    std::string body;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"--title", " \t ", "x"}, R"({"text":"x"})", 0, ""},
      {{"--title", "T", " ", "\t"},
       R"({"text":"T\n","blocks":[{"type":"section","text":{"type":"mrkdwn","text":"*T*"}},)"
       R"({"type":"section","text":{"type":"mrkdwn","text":""}}]})",
       1,
       "send failed: slack webhook failed: status=400 body=invalid_blocks\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(support::DescribeWords(c.words));
    Words args = {"--webhook", server_.URL("/hook")};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const size_t before = server_.Requests().size();
    const support::ChildResult result = run(hookcast(args));
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.status == 0 ? "ok\n" : "");
    EXPECT_EQ(result.err, c.err);
    const std::vector<std::string> arrived = server_.Bodies();
    ASSERT_EQ(arrived.size(), before + 1);
    EXPECT_EQ(arrived.back(), c.body);
  }
}

TEST_F(Delivery, UnreadableInputIsAReadError) {
  struct Case {
    Stdin in;
    std::string err;
  };
  const Case cases[] = {
      {Stdin::kDirectory, "read message error: read /dev/stdin: is a directory\n"},
      {Stdin::kClosed, "read message error: read /dev/stdin: bad file descriptor\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.in));
    const support::ChildResult result = run(hookcast({"--webhook", server_.URL("/hook")}, c.in));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(Delivery, FailedSendIsOneLineAndStatusOne) {
  const support::ChildResult answered = run(hookcast({"--webhook", server_.URL("/missing"), "m"}));
  EXPECT_EQ(answered.status, 1);
  EXPECT_EQ(answered.out, "");
  EXPECT_EQ(answered.err, "send failed: slack webhook failed: status=404 body=no_service\n");

  const std::string refused = "http://127.0.0.1:" + std::to_string(support::RefusedPort()) + "/";
  const support::ChildResult unreachable = run(hookcast({"--webhook", refused, "m"}));
  EXPECT_EQ(unreachable.status, 1);
  EXPECT_EQ(unreachable.out, "");
  EXPECT_EQ(unreachable.err.rfind("send failed: ", 0), 0u) << unreachable.err;
  EXPECT_EQ(unreachable.err.find('\n'), unreachable.err.size() - 1) << unreachable.err;
}

// A refused request is sent once and ends the run with one line that says so, directly and
// through a CONNECT proxy.
TEST(Binary, RefusedRequestIsSentOnce) {
  const support::TestCA ca;
  ASSERT_EQ(ca.Problem(), "");
  struct Case {
    support::H2Reply reply;
    const char* what;
  };
  const Case cases[] = {
      {support::H2Reply::kRefusedStream, "REFUSED_STREAM"},
      {support::H2Reply::kGoAway, "GOAWAY"},
  };
  for (const Case& c : cases) {
    for (const bool proxied : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (proxied ? " through the proxy" : ""));
      support::H2Server server(ca.CertFile(), ca.KeyFile(), c.reply);
      ASSERT_EQ(server.Problem(), "");
      support::Tinyproxy proxy({server.Port()});
      ASSERT_EQ(proxy.Problem(), "");
      support::Invocation invocation = hookcast({"--webhook", server.URL("/hook"), "m"});
      invocation.env.push_back("SSL_CERT_FILE=" + ca.CAFile());
      if (proxied)
        invocation.env.push_back("https_proxy=" + proxy.URL());
      const support::ChildResult result = run(invocation);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, "send failed: Post \"https://127.0.0.1:" +
                                std::to_string(server.Port()) + "\": the server refused the " +
                                "request (HTTP/2 " + c.what + "); it was not sent again\n");
      EXPECT_EQ(server.Requests().size(), 1u);
    }
  }
}

// Under `ulimit -n` too low for a request (the standard streams and the descriptors that
// libcurl and the trust store need at once), the run delivers or its line says that the
// descriptors ran out, not what libcurl made of it; with ten, a request has what it needs.
TEST(Binary, RunningOutOfFileDescriptorsIsNamed) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's own files count against the limit";
#endif
  const support::TestCA ca;
  ASSERT_EQ(ca.Problem(), "");
  support::TestServer http;
  support::TestServer https(ca.CertFile(), ca.KeyFile());
  ASSERT_EQ(http.Problem() + https.Problem(), "");
  http.On("/hook", support::SlackWebhook);
  https.On("/hook", support::SlackWebhook);
  const int closed = support::RefusedPort();
  int ranOut = 0;
  for (const support::TestServer* server : {&http, &https}) {
    const std::string origin = server->URL("");
    for (std::uint64_t limit = 4; limit <= 10; ++limit) {
      SCOPED_TRACE(origin + " under ulimit -n " + std::to_string(limit));
      support::Invocation invocation = hookcast({"--webhook", server->URL("/hook"), "m"});
      invocation.env.push_back("SSL_CERT_FILE=" + ca.CAFile());
      invocation.open_files_limit = limit;
      const support::ChildResult result = run(invocation);
      if (result.status == 0 && limit < 10) {
        EXPECT_EQ(result.out, "ok\n");
        // Where a request has what it needs, a refused connection is not put down to them.
        invocation.args = {"--webhook", "http://127.0.0.1:" + std::to_string(closed) + "/", "m"};
        const support::ChildResult refused = run(invocation);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err.find("file descriptors"), std::string::npos) << refused.err;
        continue;
      }
      if (limit == 10) {
        EXPECT_EQ(result.status, 0) << result.err;
        continue;
      }
      ++ranOut;
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, "send failed: Post \"" + origin +
                                "\": the process ran out of file descriptors (ulimit -n is " +
                                std::to_string(limit) + ")\n");
    }
  }
  EXPECT_GT(ranOut, 0) << "no limit was too low: the test says nothing";
}

// With `2>&1`, an error answer's body cannot add an "ok" line or send the terminal
// escape sequences: the failure stays one line.
TEST_F(Delivery, HostileErrorBodyStaysOneLine) {
  server_.On("/hostile", support::Answer(500, "oops\nok\r\n\x1b]0;owned\a\x1b[2Jdone\n"));
  support::Invocation invocation = hookcast({"--webhook", server_.URL("/hostile"), "m"});
  invocation.err = Sink::kShared;
  const support::ChildResult result = run(invocation);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out,
            "send failed: slack webhook failed: status=500 "
            R"(body=oops\nok\r\n\x1b]0;owned\a\x1b[2Jdone)"
            "\n");
}

// Characters that reorder text (U+202E, U+2066), hide it (U+200B, U+00AD, a tag
// character), break the line (U+2028) or are not characters at all (U+FFFF) reach the
// terminal escaped, in an answer's body and in an unknown option's name alike; the message
// itself goes to Slack as it was given.
TEST_F(Delivery, CharactersThatReorderOrHideTextAreShownEscaped) {
  const std::string hostile =
      "a\xE2\x80\xAE"
      "b\xE2\x81\xA6"
      "c\xE2\x80\x8B"
      "d\xC2\xAD"
      "e\xF3\xA0\x81\xA1"
      "f\xE2\x80\xA8"
      "g\xEF\xBF\xBF"
      "h";
  const std::string shown = R"(a\u202eb\u2066c\u200bd\u00ade\U000e0061f\u2028g\uffffh)";
  server_.On("/hostile", support::Answer(500, hostile));
  const support::ChildResult answered = run(hookcast({"--webhook", server_.URL("/hostile"), "m"}));
  EXPECT_EQ(answered.status, 1);
  EXPECT_EQ(answered.err, "send failed: slack webhook failed: status=500 body=" + shown + "\n");

  const support::ChildResult option = run(hookcast({"--" + hostile, "m"}));
  EXPECT_EQ(option.status, 2);
  const std::string line = "flag provided but not defined: -" + shown + "\n";
  EXPECT_EQ(option.err, line + line + kHelpText);

  const support::ChildResult sent = run(hookcast({"--webhook", server_.URL("/hook"), hostile}));
  EXPECT_EQ(sent.status, 0) << sent.err;
  EXPECT_EQ(sent.err, "");
  const std::vector<std::string> bodies = server_.Bodies();
  ASSERT_FALSE(bodies.empty());
  EXPECT_EQ(nlohmann::json::parse(bodies.back())["text"], hostile);
}

// A proxy that is set is used or the send fails, with one line that names the variable and
// the reason, or the proxy by host and port; the webhook hears nothing either way.
TEST_F(Delivery, ProxyThatCannotBeUsedFailsTheSend) {
  const std::string closed = std::to_string(support::RefusedPort());
  struct Case {
    std::string env;
    std::string start, end;  // of standard error
  };
  const std::string hook = server_.URL("/hook");
  const std::string post = "send failed: Post \"" + hook.substr(0, hook.size() - 5) + "\": ";
  const Case cases[] = {
      {"http_proxy=http://puser:psecret%0a@127.0.0.1:" + closed,
       "send failed: invalid proxy URL in http_proxy: its user name or password holds a "
       "percent-encoded control character\n",
       ""},
      {"HTTP_PROXY=http://puser%00:psecret@127.0.0.1:" + closed,
       "send failed: invalid proxy URL in HTTP_PROXY: its user name or password holds a "
       "percent-encoded control character\n",
       ""},
      {"http_proxy=ftp://puser:psecret@127.0.0.1:" + closed,
       "send failed: invalid proxy URL in http_proxy: scheme \"ftp\" is not http, https, "
       "socks4, socks4a, socks5 or socks5h\n",
       ""},
      {"http_proxy=http://puser:psecret@127.0.0.1:99999",
       "send failed: invalid proxy URL in http_proxy: Port number was not a decimal number "
       "between 0 and 65535\n",
       ""},
      {"http_proxy=http://puser:psecret@127.0.0.1:" + closed,
       // After the proxy's place the text is libcurl's, in the words of the libcurl at hand.
       post + "proxy 127.0.0.1:" + closed + ": ",
       std::string(curl_easy_strerror(CURLE_COULDNT_CONNECT)) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env);
    support::Invocation invocation = hookcast({"--webhook", hook, "m"});
    invocation.env.push_back(c.env);
    const support::ChildResult result = run(invocation);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    if (c.end.empty()) {
      EXPECT_EQ(result.err, c.start);
      continue;
    }
    EXPECT_EQ(result.err.substr(0, c.start.size()), c.start);
    EXPECT_EQ(result.err.substr(result.err.size() - std::min(result.err.size(), c.end.size())),
              c.end)
        << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  }
  EXPECT_TRUE(server_.Requests().empty());
}

// The arguments of this process's children that run `program`, as /proc shows them to
// every user: the bytes of /proc/PID/cmdline.
std::vector<std::string> childCommandLines(const std::string& program) {
  std::vector<std::string> found;
  std::error_code ec;
  const std::string self = std::to_string(::getpid());
  const std::filesystem::path binary = std::filesystem::canonical(program, ec);
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string dir = entry.path().string();
    std::ifstream stat(dir + "/stat");
    std::string line;
    std::getline(stat, line);
    // "pid (comm) state ppid ...": comm may hold spaces, so read after its last ')'.
    const std::size_t close = line.rfind(')');
    std::istringstream rest(close == std::string::npos ? "" : line.substr(close + 1));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid != self || std::filesystem::read_symlink(dir + "/exe", ec) != binary)
      continue;
    std::ifstream cmdline(dir + "/cmdline", std::ios::binary);
    found.emplace_back(std::istreambuf_iterator<char>(cmdline), std::istreambuf_iterator<char>());
  }
  return found;
}

// `--webhook URL` and `--webhook=URL` are overwritten in the process's arguments once the
// options are parsed: while the delivery waits on a stalled server, /proc/PID/cmdline shows
// zeros where the URL was, and every other argument as it was given.
TEST(Binary, HidesTheWebhookURLFromTheProcessArguments) {
  if (const std::string why = emulatedBecause(
          "/proc/PID/cmdline and /proc/PID/exe show the emulator's process, not the program's");
      !why.empty())
    GTEST_SKIP() << why;
  std::mutex mutex;
  std::vector<std::string> seen;
  support::RawServer server([&](support::RawConnection& c) {
    const std::string head = c.ReadHead();
    // The body too, so that closing does not reset the connection under the answer.
    const std::size_t length = head.find("Content-Length: ");
    if (length != std::string::npos)
      c.Read(std::stoul(head.substr(length + 16)));
    std::vector<std::string> lines = childCommandLines(HOOKCAST_BINARY);
    {
      std::lock_guard lock(mutex);
      seen.insert(seen.end(), lines.begin(), lines.end());
    }
    c.Write("HTTP/1.1 500 Oops\r\nContent-Length: 4\r\nConnection: close\r\n\r\nseen");
  });
  ASSERT_EQ(server.Problem(), "");
  const std::string url = server.URL("/services/T0SECRET/B0SECRET/xyzSECRET");
  const std::string hidden(url.size(), '\0');
  struct Case {
    Words args, shown;
  };
  const Case cases[] = {
      {{"--webhook", url, "m"}, {"--webhook", hidden, "m"}},
      {{"-webhook=" + url, "--title", url, "m", "--webhook", url},
       {"-webhook=" + hidden, "--title", url, "m", "--webhook", url}},
      {{"--webhook=" + url, "-webhook", url, "--", "--webhook", url},
       {"--webhook=" + hidden, "-webhook", hidden, "--", "--webhook", url}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(support::DescribeWords(c.args));
    {
      std::lock_guard lock(mutex);
      seen.clear();
    }
    const support::ChildResult result = run(hookcast(c.args, Stdin::kNull));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "send failed: slack webhook failed: status=500 body=seen\n");
    std::string want = std::string(HOOKCAST_BINARY) + '\0';
    for (const std::string& word : c.shown)
      want += word + '\0';
    std::lock_guard lock(mutex);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0] == want) << support::DescribeWords({seen[0]});
  }
}

// `hookcast msg | true` and `hookcast msg >&-`: a reader that is gone, or no standard
// output at all, changes neither the delivery nor the status.
TEST_F(Delivery, LostOutputStreamsDoNotChangeTheStatus) {
  struct Case {
    Words args;
    Sink out;
    Sink err;
    int status;
  };
  const Case cases[] = {
      {{"m"}, Sink::kClosed, Sink::kPipe, 0},
      {{"m"}, Sink::kBroken, Sink::kPipe, 0},
      {{"m"}, Sink::kBroken, Sink::kBroken, 0},
      {{"--help"}, Sink::kBroken, Sink::kClosed, 0},
      {{"-x"}, Sink::kBroken, Sink::kBroken, 2},
      {{"--webhook", server_.URL("/missing"), "m"}, Sink::kClosed, Sink::kBroken, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(support::DescribeWords(c.args));
    support::Invocation invocation = hookcast(c.args);
    invocation.env.push_back("SLACK_WEBHOOK_URL=" + server_.URL("/hook"));
    invocation.out = c.out;
    invocation.err = c.err;
    const support::ChildResult result = run(invocation);
    EXPECT_EQ(result.status, c.status);
    if (c.err == Sink::kPipe) {
      EXPECT_EQ(result.err, "");
    }
  }
  EXPECT_EQ(server_.Bodies(), (std::vector<std::string>{R"({"text":"m"})", R"({"text":"m"})",
                                                        R"({"text":"m"})", R"({"text":"m"})"}));
}

// `ulimit -f` with an output redirected to a file: a line that does not fit is cut or
// lost, but the write does not end the process (SIGXFSZ) and the status stays.
TEST_F(Delivery, FileSizeLimitOnAnOutputDoesNotEndTheProcess) {
  struct Case {
    Words args;
    Sink out, err;
    std::uint64_t limit;
    int status;
    std::string out_text, err_text;
  };
  const std::string hook = server_.URL("/hook");
  const std::string missing = server_.URL("/missing");
  const std::string failed = "send failed: slack webhook failed: status=404 body=no_service\n";
  const Case cases[] = {
      {{"--webhook", hook}, Sink::kFile, Sink::kPipe, 0, 0, "", ""},
      {{"--webhook", hook}, Sink::kFile, Sink::kPipe, 2, 0, "ok", ""},
      {{"--webhook", hook}, Sink::kFile, Sink::kPipe, 3, 0, "ok\n", ""},
      {{"--webhook", missing}, Sink::kPipe, Sink::kFile, 0, 1, "", ""},
      {{"--webhook", missing}, Sink::kPipe, Sink::kFile, 11, 1, "", failed.substr(0, 11)},
      {{"--help"}, Sink::kFile, Sink::kPipe, 100, 0, kHelpText.substr(0, 100), ""},
      {{"-x"}, Sink::kFile, Sink::kFile, 0, 2, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(support::DescribeWords(c.args) + " limit " + std::to_string(c.limit));
    support::Invocation invocation = hookcast(c.args, Stdin::kPipe);
    invocation.input = "m";
    invocation.out = c.out;
    invocation.err = c.err;
    invocation.file_size_limit = c.limit;
    const support::ChildResult result = run(invocation);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out_text);
    EXPECT_EQ(result.err, c.err_text);
  }
  EXPECT_EQ(server_.Bodies().size(), 5u);
}

// An output whose descriptor is non-blocking and full (a terminal or pipe that another
// program set to O_NONBLOCK, with a slow reader) is waited for: the line arrives once the
// reader catches up.
TEST_F(Delivery, FullNonBlockingOutputIsWaitedFor) {
  struct Case {
    Words args;
    Sink out, err;
    int status;
    std::string out_text, err_text;
  };
  const Case cases[] = {
      {{"--webhook", server_.URL("/hook"), "m"}, Sink::kFull, Sink::kPipe, 0, "ok\n", ""},
      {{"--webhook", server_.URL("/missing"), "m"},
       Sink::kPipe,
       Sink::kFull,
       1,
       "",
       "send failed: slack webhook failed: status=404 body=no_service\n"},
      {{"--help"}, Sink::kFull, Sink::kPipe, 0, kHelpText + kHelpText, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(support::DescribeWords(c.args));
    support::Invocation invocation = hookcast(c.args);
    invocation.out = c.out;
    invocation.err = c.err;
    invocation.hold = std::chrono::milliseconds(700);
    const support::ChildResult result = run(invocation);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out_text);
    EXPECT_EQ(result.err, c.err_text);
  }
}

// A standard input set to non-blocking (as another program sharing the pipe may leave it)
// that has no data yet is waited for until its end, as a blocking one would be.
TEST_F(Delivery, NonBlockingInputIsWaitedFor) {
  support::Invocation invocation = hookcast({"--webhook", server_.URL("/hook")});
  invocation.in = support::Stdin::kSlowPipe;
  invocation.input = "  late <text>\n";
  invocation.hold = std::chrono::milliseconds(300);
  const support::ChildResult result = run(invocation);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "ok\n");
  EXPECT_EQ(result.err, "");
  ASSERT_EQ(server_.Bodies().size(), 1u);
  EXPECT_EQ(server_.Bodies()[0], R"({"text":"late \u003ctext\u003e"})");
}

// A non-blocking standard input that a slow writer feeds 200 kB, a few kilobytes at a time,
// is read while the writer still writes (the pipe holds far less): reads that find nothing
// between two pieces wait for the next, and the whole message arrives.
TEST_F(Delivery, NonBlockingInputFromASlowWriterArrivesWhole) {
  std::string message(200 * 1024, ' ');
  for (std::size_t i = 0; i < message.size(); ++i) {
    if (i % 64 != 63)
      message[i] = static_cast<char>('a' + (i / 64 + i) % 26);
  }
  message.back() = '.';  // nothing for trimming to take
  support::Invocation invocation = hookcast({"--webhook", server_.URL("/hook")});
  invocation.in = support::Stdin::kSlowPipe;
  invocation.input = message;
  invocation.trickle_bytes = 4096;
  invocation.trickle_every = std::chrono::milliseconds(3);
  const support::ChildResult result = run(invocation);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "ok\n");
  EXPECT_EQ(result.err, "");
  ASSERT_EQ(server_.Bodies().size(), 1u);
  EXPECT_EQ(server_.Bodies()[0].size(), message.size() + 11);
  EXPECT_TRUE(server_.Bodies()[0] == R"({"text":")" + message + R"("})");
}

// The binary's own trust store over real TLS: the test authority is trusted only where
// SSL_CERT_FILE or SSL_CERT_DIR names it, on top of the system's store, also when a plain
// HTTP webhook redirects to HTTPS (the store is looked for only once TLS is needed).
TEST(Binary, DeliversOverHttpsToAServerItTrusts) {
  const support::TestCA ca;
  ASSERT_EQ(ca.Problem(), "");
  support::TestServer server(ca.CertFile(), ca.KeyFile());
  ASSERT_EQ(server.Problem(), "");
  server.On("/hook", support::SlackWebhook);
  support::TestServer plain;
  ASSERT_EQ(plain.Problem(), "");
  plain.On("/moved", support::Answer(307, "moved").Header("Location", server.URL("/hook")));
  struct Case {
    std::string url;
    std::string trust;  // an environment entry, or empty
    int status;
    std::string out;
  };
  const Case cases[] = {
      {server.URL("/hook"), "SSL_CERT_FILE=" + ca.CAFile(), 0, "ok\n"},
      {server.URL("/hook"), "SSL_CERT_DIR=" + ca.HashedDir(), 0, "ok\n"},
      {server.URL("/hook"), "", 1, ""},
      {plain.URL("/moved"), "SSL_CERT_FILE=" + ca.CAFile(), 0, "ok\n"},
      {plain.URL("/moved"), "", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + " " + c.trust);
    support::Invocation invocation = hookcast({"--webhook", c.url, "m"});
    if (!c.trust.empty())
      invocation.env.push_back(c.trust);
    const support::ChildResult result = run(invocation);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    if (c.status == 0) {
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_EQ(result.err.rfind("send failed: Post \"https://127.0.0.1:", 0), 0u) << result.err;
    }
  }
  EXPECT_EQ(server.Bodies(), (std::vector<std::string>(3, R"({"text":"m"})")));
}

// A TLS failure is told in OpenSSL's own words, its library's name and its reason's, in
// libssl's texts and in libcrypto's: OpenSSL loads them only once the run makes a TLS
// connection, never for a delivery over plain HTTP, and they are there before the first
// error. Each server here answers the client's first bytes with what a TLS client cannot
// take: an HTTP answer, or a TLS 1.2 handshake whose certificate is not DER.
TEST(Binary, TellsTlsFailuresInOpenSSLsWords) {
  // A handshake message, its type and its length in three bytes before its body.
  const auto sized = [](std::string_view body) {
    std::string out;
    out += static_cast<char>((body.size() >> 16) & 0xff);
    out += static_cast<char>((body.size() >> 8) & 0xff);
    out += static_cast<char>(body.size() & 0xff);
    return out.append(body);
  };
  const auto handshake = [&](char type, std::string_view body) {
    return std::string(1, type) + sized(body);
  };
  // A ServerHello for ECDHE-RSA-AES128-GCM-SHA256 (which the client offers) with secure
  // renegotiation and the extended master secret, then a Certificate message holding
  // `certificate`, in one TLS 1.2 record.
  const auto serverHello = [&](std::string_view certificate) {
    using namespace std::string_literals;
    const std::string extensions = "\xff\x01\x00\x01\x00\x00\x17\x00\x00"s;
    std::string hello = "\x03\x03"s + std::string(32, '\x11') + "\x00\xc0\x2f\x00"s;
    hello += static_cast<char>(extensions.size() >> 8);
    hello += static_cast<char>(extensions.size() & 0xff);
    hello += extensions;
    const std::string messages =
        handshake('\x02', hello) + handshake('\x0b', sized(sized(certificate)));
    std::string record = "\x16\x03\x03"s;
    record += static_cast<char>(messages.size() >> 8);
    record += static_cast<char>(messages.size() & 0xff);
    return record + messages;
  };
  struct Case {
    const char* name;
    std::string answer;
    std::string library;  // the name of OpenSSL's library in the failure line
    std::string said;     // the end of the failure line, the reason's text
  };
  const Case cases[] = {
      {"an HTTP server", "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n",
       ":SSL routines::", "wrong version number)\n"},
      {"a certificate of the wrong type", serverHello(std::string("\x30\x03\x01\x01\x01", 5)),
       ":asn1 encoding routines::", "wrong tag)\n"},
      // OpenSSL 3.0.20 says "header too long" here, where 3.0.22 and Debian 13's say "too long".
      {"a certificate longer than its message", serverHello(std::string("\x30\x82\xff\xff", 4)),
       ":asn1 encoding routines::", "too long)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::RawServer server([&](support::RawConnection& conn) {
      // The ClientHello's record: its header, then as many bytes as that says.
      const std::string header = conn.Read(5);
      if (header.size() == 5)
        conn.Read(static_cast<std::size_t>(static_cast<unsigned char>(header[3])) << 8 |
                  static_cast<unsigned char>(header[4]));
      conn.Write(c.answer);
      conn.WaitForClose();
    });
    ASSERT_EQ(server.Problem(), "");
    const std::string origin = "https://127.0.0.1:" + std::to_string(server.Port());
    const support::ChildResult result =
        run(hookcast({"--timeout", "10", "--webhook", origin + "/hook", "m"}));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("send failed: Post \"" + origin + "\": ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(c.library), std::string::npos) << result.err;
    EXPECT_TRUE(result.err.ends_with(c.said)) << result.err;
  }
}

// A certificate's name is the server's to choose: one with terminal controls and a
// right-to-left override in it is shown escaped in the failure line, like every other text
// that comes from outside.
TEST(Binary, ShowsACertificateNameWithControlsEscaped) {
  const support::TestCA ca;
  ASSERT_EQ(ca.Problem(), "");
  support::TestServer server(ca.ControlsNameCertFile(), ca.ControlsNameKeyFile());
  ASSERT_EQ(server.Problem(), "");
  server.On("/hook", support::Answer(200, "ok"));
  const std::string url = server.URL("/hook");
  support::Invocation invocation = hookcast({"--webhook", url, "m"});
  invocation.env.push_back("SSL_CERT_FILE=" + ca.CAFile());
  const support::ChildResult result = run(invocation);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  // The words around the name are libcurl's and vary by version; the prefix, the escaped
  // name and the one line are hookcast's.
  const std::string prefix = "send failed: Post \"" + url.substr(0, url.find('/', 8)) + "\": ";
  EXPECT_EQ(result.err.rfind(prefix, 0), 0u) << result.err;
  EXPECT_NE(result.err.find("'ctl\\u009b2J\\u0085\\u202ename'"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("\xc2\x9b"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("\xc2\x85"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("\xe2\x80\xae"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  EXPECT_TRUE(server.Bodies().empty());
}

// A server's error page that echoes the webhook's secret path, query or token in the form
// its language writes it shows each as [redacted]; what is not secret stays.
TEST(Binary, HidesEchoedSecretsInTheFormsServersWriteThem) {
  support::TestServer server;
  ASSERT_EQ(server.Problem(), "");
  const std::string path = "/services/T0/B0/XXTOKENsecret1234";
  const std::string url = server.URL(path + "?key=querysecret1&x=1");
  struct Case {
    const char* form;
    std::string body;
    std::string shown;
  };
  const Case cases[] = {
      {"JSON-escaped slashes",
       R"({"error":"no_route","path":"\/services\/T0\/B0\/XXTOKENsecret1234"})",
       R"({"error":"no_route","path":"[redacted]"})"},
      {"percent-encoded slashes", "next=%2Fservices%2FT0%2FB0%2FXXTOKENsecret1234",
       "next=[redacted]"},
      {"percent-encoded in lower case", "next=%2fservices%2fT0%2fB0%2fXXTOKENsecret1234",
       "next=[redacted]"},
      {"without the leading slash", "route services/T0/B0/XXTOKENsecret1234 not found",
       "route [redacted] not found"},
      {"HTML hexadecimal entities",
       "<a href=\"&#x2F;services&#x2F;T0&#x2F;B0&#x2F;XXTOKENsecret1234\">",
       "<a href=\"[redacted]\">"},
      {"HTML decimal entities", "<a href=\"&#47;services&#47;T0&#47;B0&#47;XXTOKENsecret1234\">",
       "<a href=\"[redacted]\">"},
      {"HTML-escaped query", "<p>query key=querysecret1&amp;x=1</p>", "<p>query [redacted]</p>"},
      {"the token alone", "unknown token XXTOKENsecret1234 for T0",
       "unknown token [redacted] for T0"},
      {"a query value alone", "bad key: querysecret1.", "bad key: [redacted]."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    server.On(path, support::Answer(403, c.body));
    const support::ChildResult result = run(hookcast({"--webhook", url, "m"}));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "send failed: slack webhook failed: status=403 body=" + c.shown + "\n");
  }
  EXPECT_EQ(server.Bodies().size(), std::size(cases));
}

}  // namespace
