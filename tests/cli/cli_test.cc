/*
 * Checks the command line's run sequence from arguments to exit status. Most tests call cli::run
 * in process with a scripted input and a Transcript, which keeps each write with its stream
 * number, so that the order of writes across both streams can be compared. Others call cli::Usage,
 * cli::message and cli::isTerminal directly, and runEntry forks a child to call cli::Run on real
 * descriptors. The process environment is shared state: the Run fixture clears it first, and a
 * test that needs a webhook URL there sets its own within the scope of one case. Deliver adds a
 * local server that records what arrives.
 */
#include "cli/cli.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/help_text.h"
#include "cli/usage.h"
#include "io/stream.h"
#include "slack/payload.h"
#include "support/describe.h"
#include "support/env.h"
#include "support/streams.h"
#include "support/test_server.h"
#include "version/version.h"

namespace {

using expected::kHelp;
using Words = std::vector<std::string>;
using namespace std::chrono_literals;

// A std::string, so that expected outputs can be put together with +.
const std::string kHelpText(kHelp);
// The error text of an input that fails when read. A run that reads it by mistake ends with status
// 1 and this text on standard error, so the failed test names its own cause.
const std::string kNotRead = "standard input must not be read here";

// A URL on 127.0.0.1 where nothing listens.
std::string refusedURL() {
  return "http://127.0.0.1:" + std::to_string(support::RefusedPort()) + "/";
}

// One run of the sequence on in-memory streams.
struct Outcome {
  int status;
  support::Transcript transcript;

  // Streams are numbered like the descriptors: 1 is standard output, 2 standard error.
  std::string out() const { return transcript.Text(1); }
  std::string err() const { return transcript.Text(2); }
};

// Puts the program's name before the words, so words[0] becomes args[1]. The outcome is on the
// heap before the run starts, because the run writes straight into its transcript, and that
// transcript stays at the same address when the pointer is returned.
std::unique_ptr<Outcome> runWith(const Words& words, io::Input& in) {
  Words args{"hookcast"};
  args.insert(args.end(), words.begin(), words.end());
  auto outcome = std::make_unique<Outcome>();
  outcome->status = cli::run(args, in, outcome->transcript.out(), outcome->transcript.err());
  return outcome;
}

// The null device: a character device, so an interactive input for the run sequence.
class NullInput {
 public:
  NullInput() : fd_(::open("/dev/null", O_RDONLY | O_CLOEXEC)), input_(fd_) {}
  ~NullInput() { ::close(fd_); }
  io::Input& get() { return input_; }

 private:
  // Must stay before input_: members are initialized in the order of declaration, and input_ is
  // built from the descriptor opened here.
  int fd_;
  io::FdInput input_;
};

// Every run sees only the environment it sets: no proxies, no webhook URL.
class Run : public testing::Test {
 protected:
  support::CleanNetworkEnv network_;
  // Unset rather than empty. Tests that need a value declare another ScopedEnv on top of this one.
  support::ScopedEnv webhook_{"SLACK_WEBHOOK_URL", std::nullopt};
};

TEST(Usage, WritesTheHelpTextInOneWrite) {
  support::Transcript transcript;
  cli::Usage(transcript.out());
  ASSERT_EQ(transcript.entries().size(), 1u);
  EXPECT_EQ(transcript.entries()[0].bytes, kHelp);
}

// The first copy is written by the parser's usage hook, the second by the run once parsing has
// ended. Help wins over an earlier -V, over a value given to the help option, and over a complete
// webhook and message.
TEST_F(Run, HelpRequestPrintsTheHelpTextTwiceOnStandardOutput) {
  for (const Words& words : {Words{"-h"}, Words{"--help"}, Words{"-help=x"}, Words{"-V", "-h"},
                             Words{"--webhook", "x", "--h=1", "hello"}}) {
    SCOPED_TRACE(support::DescribeWords(words));
    support::StringInput in = support::StringInput::Failing(kNotRead);
    const auto run = runWith(words, in);
    EXPECT_EQ(run->status, 0);
    // Two entries, not one long one: each copy is a write of its own.
    ASSERT_EQ(run->transcript.entries().size(), 2u);
    for (const support::Transcript::Entry& entry : run->transcript.entries()) {
      EXPECT_EQ(entry.stream, 1);
      EXPECT_EQ(entry.bytes, kHelp);
    }
  }
}

// The parser writes the first line and help text, the run then repeats both. The help text goes to
// standard output the first time and to standard error the second, so the streams are 2, 1, 2, 2.
TEST_F(Run, ParseFailureWritesLineHelpLineHelpInThatOrder) {
  struct Case {
    Words words;
    std::string line;
  };
  const Case cases[] = {
      {{"-x"}, "flag provided but not defined: -x\n"},
      {{"-V=bogus"}, "invalid boolean value \"bogus\" for -V: parse error\n"},
      {{"-V", "--timeout"}, "flag needs an argument: -timeout\n"},
      {{"--timeout", "1e3", "hi"}, "invalid value \"1e3\" for flag -timeout: parse error\n"},
      {{"---x", "-V"}, "bad flag syntax: ---x\n"},
      // An argument cannot drive the terminal that shows the diagnostic.
      {{"-x\x1b[2J"}, "flag provided but not defined: -x\\x1b[2J\n"},
      {{"---\xC2\x9B"
        "2J"},
       "bad flag syntax: ---\\u009b2J\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(support::DescribeWords(c.words));
    support::StringInput in = support::StringInput::Failing(kNotRead);
    const auto run = runWith(c.words, in);
    EXPECT_EQ(run->status, 2);
    const std::vector<support::Transcript::Entry>& entries = run->transcript.entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].stream, 2);
    EXPECT_EQ(entries[0].bytes, c.line);
    EXPECT_EQ(entries[1].stream, 1);
    EXPECT_EQ(entries[1].bytes, kHelp);
    EXPECT_EQ(entries[2].stream, 2);
    EXPECT_EQ(entries[2].bytes, c.line);
    EXPECT_EQ(entries[3].stream, 2);
    EXPECT_EQ(entries[3].bytes, kHelp);
  }
}

// The environment's webhook URL, given by mistake as another option's value or as an
// option, shows only its scheme, host and port in both copies of the line, also where it
// has no scheme; the run goes on in its order and does not use the environment otherwise.
TEST_F(Run, ParseFailureShowsNoWebhookURLPath) {
  // Both forms carry a made-up path whose parts must not show up in the output.
  const std::string url = "https://hooks.example/services/T0AAAAAAA/B0BBBBBBB/SECRETTOKEN1234XYZ";
  const std::string bare = "hooks.example/services/T0AAAAAAA/B0BBBBBBB/SECRETTOKEN1234XYZ";
  struct Case {
    std::string env;
    Words words;
    std::string line;
  };
  // The third case has white space around the URL in the environment but none in the argument, so
  // the two must be matched after trimming. In the cases with "--" before the URL the diagnostic
  // shows one dash, then the shortened URL.
  const Case cases[] = {
      {url,
       {"--timeout", url, "hi"},
       "invalid value \"https://hooks.example\" for flag -timeout: parse error\n"},
      {url, {"--" + url}, "flag provided but not defined: -https://hooks.example\n"},
      {" " + bare + "\n",
       {"--timeout", bare, "hi"},
       "invalid value \"hooks.example\" for flag -timeout: parse error\n"},
      {bare, {"--" + bare}, "flag provided but not defined: -hooks.example\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(support::DescribeWords(c.words));
    support::ScopedEnv env("SLACK_WEBHOOK_URL", c.env);
    support::StringInput in = support::StringInput::Failing(kNotRead);
    const auto run = runWith(c.words, in);
    EXPECT_EQ(run->status, 2);
    // Merged joins the writes of both streams in order, so one equality covers the sequence and
    // also proves that no piece of the path is left in either copy.
    EXPECT_EQ(run->transcript.Merged(), c.line + kHelpText + c.line + kHelpText);
  }
}

TEST_F(Run, VersionRequestComesBeforeWordsURLAndInput) {
  for (const Words& words :
       {Words{"-V"}, Words{"--version"}, Words{"-version=1", "--webhook", " ", "hello"},
        Words{"--title", "t", "-V", "--timeout=-1"}}) {
    SCOPED_TRACE(support::DescribeWords(words));
    // An interactive input makes this strict: without words, a run that looked for a message
    // before the version request would end with status 2. The blank webhook and the negative
    // timeout must not matter either.
    NullInput in;
    const auto run = runWith(words, in.get());
    EXPECT_EQ(run->status, 0);
    ASSERT_EQ(run->transcript.entries().size(), 1u);
    EXPECT_EQ(run->out(), version::String() + "\n");
  }
}

TEST_F(Run, NoWordsAtACharacterDeviceAsksForAMessageBeforeLookingForAURL) {
  // With the empty value the URL is missing as well, with the other it is present. The same answer
  // for both shows that the message is asked for first.
  for (const char* url : {"", "http://127.0.0.1:1/"}) {
    SCOPED_TRACE(url);
    support::ScopedEnv env("SLACK_WEBHOOK_URL", url);
    NullInput in;
    const auto run = runWith({"--title", "t"}, in.get());
    EXPECT_EQ(run->status, 2);
    EXPECT_EQ(run->out(), "");
    const std::vector<support::Transcript::Entry>& entries = run->transcript.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].bytes, "message is required. provide args or pipe via stdin\n");
    EXPECT_EQ(entries[1].bytes, kHelp);
  }
}

TEST_F(Run, MissingURLIsReportedWithoutReadingInput) {
  struct Case {
    Words words;
    std::optional<std::string> env;
  };
  // Blank means Unicode white space, not just ASCII: C2 A0 is U+00A0 and E3 80 80 is U+3000. In
  // the last case the later -V=false takes back the version request. The cases without words get
  // past the question for a message because a StringInput does not count as a terminal.
  const Case cases[] = {
      {{}, std::nullopt},
      {{"hello"}, std::nullopt},
      {{"--webhook", " \t\n"}, std::nullopt},
      {{"--webhook=", "hello"}, " \xc2\xa0\r\n"},
      {{"-webhook", "\xe3\x80\x80", "hello"}, ""},
      {{"-V", "-V=false"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(support::DescribeWords(c.words));
    support::ScopedEnv env("SLACK_WEBHOOK_URL", c.env);
    support::StringInput in = support::StringInput::Failing(kNotRead);
    const auto run = runWith(c.words, in);
    EXPECT_EQ(run->status, 2);
    EXPECT_EQ(run->out(), "");
    ASSERT_EQ(run->transcript.entries().size(), 1u);
    EXPECT_EQ(run->err(), "Slack webhook URL is required. Set --webhook or SLACK_WEBHOOK_URL.\n");
  }
}

// Once the options are parsed, and before the run writes anything of its own, the caller
// is told where each webhook URL given as an option stands in the argument vector,
// whatever the run then does.
TEST_F(Run, TellsWhereTheWebhookURLsStoodOnceParsed) {
  using At = std::vector<std::pair<std::size_t, std::size_t>>;
  struct Case {
    Words words;  // after the program's name
    // Pairs of an index into the argument vector, program name included, and the offset in that
    // argument where the URL begins.
    At hidden;
    std::size_t writes;  // by the parser, before the caller is told
  };
  // In "-webhook=U" the URL starts after nine characters, in "--webhook=U" after ten, and as an
  // argument of its own at 0. In the last case "m" ends the options, so the "--webhook" behind it
  // is plain text and nothing is reported. The write counts are the parser's: one help text for
  // -h, an error line and a help text for -x.
  const Case cases[] = {
      {{"--webhook", "U", "-V"}, {{2, 0}}, 0},
      {{"-webhook=U", "--webhook", "V", "-h"}, {{1, 9}, {3, 0}}, 1},
      {{"--title", "T", "--webhook=U", "-x"}, {{3, 10}}, 2},
      {{"-V", "m", "--webhook", "U"}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(support::DescribeWords(c.words));
    std::vector<std::string> args{"hookcast"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    support::Transcript transcript;
    support::StringInput in = support::StringInput::Failing(kNotRead);
    At got;
    // Only what is hidden, and when, is looked at here; the statuses have tests of their own.
    (void)cli::run(args, in, transcript.out(), transcript.err(),
                   [&](std::size_t arg, std::size_t at) {
                     // Looked at during the call, since the final count would also include what
                     // the run writes later. A case that hides nothing does not get here.
                     EXPECT_EQ(transcript.entries().size(), c.writes);
                     got.emplace_back(arg, at);
                   });
    EXPECT_EQ(got, c.hidden);
  }
}

// Memory running out while the options are parsed (here in the usage hook, which writes
// the help text during the parse) ends the run with "out of memory" and status 1, whether
// it shows as std::bad_alloc or as std::length_error, as in the other phases; the webhook
// URLs found by then are hidden all the same.
TEST_F(Run, MemoryRunningOutWhileParsingIsOutOfMemory) {
  class NoMemoryOutput final : public io::Output {
   public:
    explicit NoMemoryOutput(bool length) : length_(length) {}
    void Write(std::string_view) override {
      if (length_)
        throw std::length_error("basic_string::_M_create");
      throw std::bad_alloc();
    }

   private:
    bool length_;
  };
  using At = std::vector<std::pair<std::size_t, std::size_t>>;
  struct Case {
    Words words;
    std::string err;
  };
  // The webhook stands before the failing option, so the parser has already found it when the
  // write throws. With -x the error line goes to standard error first and succeeds; the help text
  // on standard output is what fails.
  const Case cases[] = {
      {{"--webhook", "U", "-h"}, "out of memory\n"},
      {{"--webhook", "U", "-x"}, "flag provided but not defined: -x\nout of memory\n"},
  };
  for (const bool length : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(support::DescribeWords(c.words) + (length ? " length_error" : " bad_alloc"));
      Words args{"hookcast"};
      args.insert(args.end(), c.words.begin(), c.words.end());
      NoMemoryOutput out(length);
      support::Transcript err;
      support::StringInput in = support::StringInput::Failing(kNotRead);
      At hidden;
      const int status = cli::run(args, in, out, err.err(), [&](std::size_t arg, std::size_t at) {
        hidden.emplace_back(arg, at);
      });
      EXPECT_EQ(status, 1);
      EXPECT_EQ(err.Text(2), c.err);
      // The extra parentheses keep the commas inside the braces from splitting the macro's
      // arguments.
      EXPECT_EQ(hidden, (At{{2, 0}}));
    }
  }
}

// The input is not a terminal and a URL is given, so the run gets as far as reading. The prefix
// "read message error: " is the run's own; the rest is the input's text unchanged.
TEST_F(Run, ReadFailureIsOneLineAndStatusOne) {
  support::StringInput in = support::StringInput::Failing("read /dev/stdin: input/output error");
  const auto run = runWith({"--webhook", "http://127.0.0.1:1/"}, in);
  EXPECT_EQ(run->status, 1);
  EXPECT_EQ(run->out(), "");
  ASSERT_EQ(run->transcript.entries().size(), 1u);
  EXPECT_EQ(run->err(), "read message error: read /dev/stdin: input/output error\n");
}

// White space beyond ASCII counts as empty too: the last input holds U+0085, U+00A0, a vertical
// tab and a form feed. Unlike the interactive case, no line asking for a message precedes the help
// text.
TEST_F(Run, EmptyMessageFromInputPrintsTheHelpTextOnStandardError) {
  // Port 1 refuses: were the message sent, the run would end in "send failed".
  for (const char* input : {"", " \n\t\r\n", "\xc2\x85\xc2\xa0\v\f"}) {
    SCOPED_TRACE(testing::PrintToString(input));
    support::StringInput in{input};
    const auto run = runWith({"--webhook", "http://127.0.0.1:1/"}, in);
    EXPECT_EQ(run->status, 2);
    EXPECT_EQ(run->out(), "");
    ASSERT_EQ(run->transcript.entries().size(), 1u);
    EXPECT_EQ(run->err(), kHelp);
  }
}

TEST(Message, WordsAreJoinedUntouchedAndInputIsNotRead) {
  struct Case {
    Words words;
    std::string text;
  };
  // Single spaces go between all words, empty ones included: " a  b ", "" and "c\n" give three
  // spaces before the c, one from the first word and two separators.
  const Case cases[] = {
      {{"hello", "slack"}, "hello slack"},
      {{" a  b ", "", "c\n"}, " a  b   c\n"},
      {{" "}, " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(support::DescribeWords(c.words));
    support::StringInput in = support::StringInput::Failing(kNotRead);
    const error::Expected<std::string> text = cli::message(c.words, in);
    ASSERT_TRUE(text.ok()) << text.failure().text;
    EXPECT_EQ(text.value(), c.text);
  }
}

TEST(Message, InputIsTrimmedAndAFailureDropsWhatWasRead) {
  // Only the ends are trimmed; the line break and the indentation before "slack" are part of the
  // message.
  support::StringInput in{"\n\t hello\n  slack \xc2\xa0\n"};
  const error::Expected<std::string> text = cli::message({}, in);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text.value(), "hello\n  slack");

  support::StringInput failing = support::StringInput::Failing("read /dev/stdin: is a directory");
  const error::Expected<std::string> failed = cli::message({}, failing);
  ASSERT_FALSE(failed.ok());
  // The text comes back without a prefix, which cli::run adds.
  EXPECT_EQ(failed.failure().text, "read /dev/stdin: is a directory");
}

TEST(IsTerminal, AsksForACharacterDevice) {
  const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int dir_fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  // A number that is certainly not open. Nothing may open a descriptor between the close and the
  // check below, or the number could be taken again.
  const int closed_fd = ::dup(pipe_fds[0]);
  ::close(closed_fd);

  // The null device counts although it is no real terminal: the question is about the kind of
  // file. The closed descriptor, -1 and an input without a device must answer false, not fail.
  EXPECT_TRUE(cli::isTerminal(io::FdInput(null_fd)));
  EXPECT_FALSE(cli::isTerminal(io::FdInput(dir_fd)));
  EXPECT_FALSE(cli::isTerminal(io::FdInput(pipe_fds[0])));
  EXPECT_FALSE(cli::isTerminal(io::FdInput(closed_fd)));
  EXPECT_FALSE(cli::isTerminal(io::FdInput(-1)));
  EXPECT_FALSE(cli::isTerminal(support::StringInput("")));

  ::close(null_fd);
  ::close(dir_fd);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

// Calls Run in a child process whose standard input is the null device and whose
// standard output and error share one pipe; the exit status and what the pipe carried.
std::pair<int, std::string> runEntry(int argc, const char* const* argv) {
  int fds[2];
  // Close-on-exec does not hinder the child, which calls no exec; its copies on 1 and 2 come from
  // dup2.
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return {-1, "pipe failed"};
  const pid_t pid = ::fork();
  // The alarm ends a child that hangs, which the parent then reports as -1 because it did not exit
  // normally. The child leaves through _exit, so that it neither returns into the test framework
  // nor flushes buffers inherited from the parent.
  if (pid == 0) {
    ::alarm(10);
    const int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, 0);
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    // Run may write into the vector: a copy of its own, as far as it goes.
    std::vector<std::string> words;
    // Stops at the null pointer even when argc promises more, so that copying does not read past
    // the end of a short vector. Run still gets argc as given.
    for (int i = 0; argv != nullptr && i < argc && argv[i] != nullptr; ++i)
      words.emplace_back(argv[i]);
    // Filled only once words is complete: a growing vector moves its strings, and the pointers to
    // short ones, stored inside the string objects, would dangle.
    std::vector<char*> copy;
    for (std::string& w : words)
      copy.push_back(w.data());
    copy.push_back(nullptr);
    ::_exit(cli::Run(argc, argv == nullptr ? nullptr : copy.data()));
  }
  ::close(fds[1]);
  // The parent's write end is closed by now; while it was open, read would not report the end.
  // Output is drained before waitpid, since a child blocked on a full pipe would not exit.
  std::string output;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    output.append(buffer, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  // After a failed fork no writer is left, so the loop above ends at once and the failure is
  // reported here.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
    return {-1, output};
  return {WEXITSTATUS(status), output};
}

// These tests do without the Run fixture: the question for a message and the version request both
// come before the environment's URL is looked at.
TEST(RunEntry, AnArgumentVectorWithoutProgramNameHasNoWords) {
  const char* const only_end[] = {nullptr};
  const char* const short_vector[] = {"hookcast", nullptr};
  const std::string asked = "message is required. provide args or pipe via stdin\n" + kHelpText;
  EXPECT_EQ(runEntry(0, nullptr), std::make_pair(2, asked));
  EXPECT_EQ(runEntry(0, only_end), std::make_pair(2, asked));
  // The vector ends before the count says it does.
  EXPECT_EQ(runEntry(3, short_vector), std::make_pair(2, asked));
  const char* const version[] = {"hookcast", "-V", nullptr};
  EXPECT_EQ(runEntry(2, version), std::make_pair(0, version::String() + "\n"));
}

// Runs that reach the webhook, against a real server.
class Deliver : public Run {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running against a server that did not
    // start.
    ASSERT_EQ(server_.Problem(), "");
    server_.On("/hook", support::Answer(200, "ok"));
    // The white space around "boom" is there to show that the error line trims the body.
    server_.On("/fail", support::Answer(500, " \n  boom\n"));
  }

  support::TestServer server_;
};

TEST_F(Deliver, SendsTheMessageAndPrintsOk) {
  struct Case {
    Words words;
    std::string input;
    std::string body;
  };
  // Options end at the first word or at "--", and what follows is text. A single blank word is
  // still sent, but as an empty object. Piped text and the title are trimmed. The timeouts
  // surround the limit of 64-bit nanoseconds: 9223372036 seconds still fit, 9223372037 do not, and
  // neither these nor the extremes of a 64-bit integer may stop a delivery.
  const Case cases[] = {
      {{"hello", "slack"}, "", R"({"text":"hello slack"})"},
      {{"hello", "--title", "x"}, "", R"({"text":"hello --title x"})"},
      {{"--", "-V", "a  b"}, "", R"({"text":"-V a  b"})"},
      {{" "}, "", "{}"},
      {{}, "\n  piped\tmessage  \n", R"({"text":"piped\tmessage"})"},
      {{"--title", " T ", "--timeout", "9223372036854775807", "m"},
       "",
       R"({"text":"T\nm","blocks":[{"type":"section","text":{"type":"mrkdwn","text":"*T*"}},)"
       R"({"type":"section","text":{"type":"mrkdwn","text":"m"}}]})"},
      {{"--timeout=9223372036", "a"}, "", R"({"text":"a"})"},
      {{"--timeout=9223372037", "a"}, "", R"({"text":"a"})"},
      {{"--timeout", "-9223372036854775808", "b"}, "", R"({"text":"b"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(support::DescribeWords(c.words));
    // The webhook option goes first, because after a word or "--" it would become part of the
    // message.
    Words words{"--webhook", server_.URL("/hook")};
    words.insert(words.end(), c.words.begin(), c.words.end());
    // The server keeps its records across the cases, so each case counts from here and expects
    // exactly one more.
    const size_t before = server_.Requests().size();
    support::StringInput in{c.input};
    const auto run = runWith(words, in);
    EXPECT_EQ(run->status, 0) << run->err();
    EXPECT_EQ(run->err(), "");
    ASSERT_EQ(run->transcript.entries().size(), 1u);
    EXPECT_EQ(run->out(), "ok\n");
    const std::vector<std::string> arrived = server_.Bodies();
    ASSERT_EQ(arrived.size(), before + 1);
    EXPECT_EQ(arrived.back(), c.body);
  }
}

TEST_F(Deliver, URLFromTheOptionWinsAndABlankOneFallsBackToTheEnvironment) {
  struct Case {
    Words words;
    std::string env;
  };
  const std::string good = server_.URL("/hook");
  const std::string refused = refusedURL();
  // In the first case the environment's URL refuses connections, so using it by mistake would fail
  // the run. The blank option of the second falls back to an environment value that itself needs
  // trimming, U+00A0 included.
  const Case cases[] = {
      {{"--webhook", " " + good + "\n", "m"}, refused},
      {{"--webhook", " \t", "m"}, "\xc2\xa0" + good + " \r\n"},
      {{"m"}, good},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(support::DescribeWords(c.words));
    support::ScopedEnv env("SLACK_WEBHOOK_URL", c.env);
    support::StringInput in = support::StringInput::Failing(kNotRead);
    const auto run = runWith(c.words, in);
    EXPECT_EQ(run->status, 0) << run->err();
    EXPECT_EQ(run->out(), "ok\n");
  }
  // One delivery for each case, and none sent twice.
  EXPECT_EQ(server_.Bodies(), std::vector<std::string>(3, R"({"text":"m"})"));
}

TEST_F(Deliver, SendFailureIsOneLineAndStatusOne) {
  support::StringInput in = support::StringInput::Failing(kNotRead);
  const auto answered = runWith({"--webhook", server_.URL("/fail"), "m"}, in);
  EXPECT_EQ(answered->status, 1);
  EXPECT_EQ(answered->out(), "");
  ASSERT_EQ(answered->transcript.entries().size(), 1u);
  EXPECT_EQ(answered->err(), "send failed: slack webhook failed: status=500 body=boom\n");

  const std::string refused = refusedURL();
  const auto unreachable = runWith({"--webhook", refused, "m"}, in);
  EXPECT_EQ(unreachable->status, 1);
  EXPECT_EQ(unreachable->out(), "");
  ASSERT_EQ(unreachable->transcript.entries().size(), 1u);
  // The wording of a connection failure is not fixed here: the line must have the prefix, some
  // reason after it, and its one newline at the end.
  const std::string line = unreachable->err();
  EXPECT_EQ(line.rfind("send failed: ", 0), 0u) << line;
  EXPECT_GT(line.size(), std::string("send failed: \n").size()) << line;
  EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
}

TEST_F(Deliver, TimeoutIsCountedInSeconds) {
  support::Answer slow = support::Answer(200, "ok");
  // Lies between the two limits below. Were the number taken as milliseconds, the limit of 3 would
  // fail too; as minutes, the limit of 1 would succeed.
  slow.delay = 1500ms;
  server_.On("/slow", slow);
  support::StringInput in = support::StringInput::Failing(kNotRead);
  const auto late = runWith({"--webhook", server_.URL("/slow"), "--timeout", "1", "m"}, in);
  EXPECT_EQ(late->status, 1);
  EXPECT_EQ(late->err().rfind("send failed: ", 0), 0u) << late->err();
  const auto in_time = runWith({"--webhook", server_.URL("/slow"), "--timeout", "3", "m"}, in);
  EXPECT_EQ(in_time->status, 0) << in_time->err();
}

}  // namespace
