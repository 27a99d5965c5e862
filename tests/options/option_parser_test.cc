#include "options/option_parser.h"

#include "cli/cli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/stream.h"
#include "support/describe.h"
#include "support/streams.h"

namespace {

using Kind = options::ParseResult::Kind;
using Words = std::vector<std::string>;

// A copy of the options that can be compared and printed. Its initializers are the defaults that
// registration is expected to store, so a changed default has to be changed here too.
struct Fields {
  bool version = false;
  std::string webhook;
  std::int64_t timeout = 10;
  std::string title;

  bool operator==(const Fields&) const = default;
};

// Lets a failed EXPECT_EQ show the fields by name instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const Fields& f) {
  return os << "{version=" << f.version << " webhook=" << f.webhook << " timeout=" << f.timeout
            << " title=" << f.title << "}";
}

// The program's option table on one parser, with its diagnostics and the usage hook's
// output recorded in one transcript, in order.
struct Harness {
  support::Transcript transcript;
  // Registration must replace these with the defaults.
  cli::Options options{true, "stale", -1, "stale"};
  Fields fields;
  options::OptionParser parser;

  // The usage hook captures `this`, and the parser is handed the addresses of the transcript's
  // error stream and of the options. A Harness must therefore stay where it was built: a copy's
  // parser would still write into the first one.
  Harness() {
    // Diagnostics go to stream 2 and usage to stream 1, so a test can tell them apart and still
    // see which came first.
    parser.SetOutput(&transcript.err());
    parser.SetUsage([this] { transcript.out().Write("usage\n"); });
    cli::RegisterOptions(parser, options);
    read();
  }

  options::ParseResult Parse(const Words& words) {
    const options::ParseResult r = parser.Parse(words);
    // The snapshot is taken whatever the result, so the fields can be checked after a help request
    // as well.
    read();
    return r;
  }

 private:
  void read() {
    // The values are matched to the fields by position, so this order must follow the declaration
    // of Fields.
    fields = Fields{options.ShowVersion, options.WebhookURL, options.TimeoutSec, options.Title};
  }
};

struct SuccessCase {
  Words args;
  Fields fields;
  Words remaining;
};

TEST(OptionParser, StoresValuesAndStopsAtTheFirstWord) {
  const Fields d;  // the defaults
  const auto with = [&](auto set) {
    Fields f = d;
    set(f);
    return f;
  };
  const Fields webhookX = with([](Fields& f) { f.webhook = "X"; });
  const Fields versionOn = with([](Fields& f) { f.version = true; });
  const SuccessCase cases[] = {
      {{}, d, {}},
      {{"-webhook", "X"}, webhookX, {}},
      {{"--webhook", "X"}, webhookX, {}},
      {{"-webhook=X"}, webhookX, {}},
      {{"--webhook=X", "msg"}, webhookX, {"msg"}},
      // A boolean never takes the next word.
      {{"-V", "false"}, versionOn, {"false"}},
      {{"--version"}, versionOn, {}},
      // Two names on one field: the last one given wins.
      {{"-version", "-V=false"}, d, {}},
      // A text or integer option takes the next word whatever it looks like.
      {{"-title", "-V"}, with([](Fields& f) { f.title = "-V"; }), {}},
      {{"-webhook", "--", "x"}, with([](Fields& f) { f.webhook = "--"; }), {"x"}},
      {{"-title", "", "x"}, d, {"x"}},
      {{"-timeout", "010"}, with([](Fields& f) { f.timeout = 8; }), {}},
      {{"-timeout", "0x1f"}, with([](Fields& f) { f.timeout = 31; }), {}},
      {{"-timeout", "-5"}, with([](Fields& f) { f.timeout = -5; }), {}},
      {{"--timeout=-9223372036854775808"}, with([](Fields& f) { f.timeout = INT64_MIN; }), {}},
      {{"-timeout", "5", "-timeout", "7"}, with([](Fields& f) { f.timeout = 7; }), {}},
      // "=" splits at its first occurrence; an empty value is a value.
      {{"-title=a=b"}, with([](Fields& f) { f.title = "a=b"; }), {}},
      {{"-title", "T", "-title="}, d, {}},
      // "--" ends the options and is dropped; a lone "-" and an empty word are words.
      {{"--", "--title"}, d, {"--title"}},
      {{"-V", "--", "--", "-V"}, versionOn, {"--", "-V"}},
      {{"-", "-V"}, d, {"-", "-V"}},
      {{"", "-V"}, d, {"", "-V"}},
      {{"hello", "-V"}, d, {"hello", "-V"}},
      {{"-title", "T", "hello", "slack"},
       with([](Fields& f) { f.title = "T"; }),
       {"hello", "slack"}},
  };
  for (const SuccessCase& c : cases) {
    Harness h;
    const options::ParseResult r = h.Parse(c.args);
    const std::string at = support::DescribeWords(c.args);
    EXPECT_EQ(r.kind, Kind::kSuccess) << at << " " << r.message;
    EXPECT_EQ(h.fields, c.fields) << at;
    EXPECT_EQ(h.parser.Remaining(), c.remaining) << at;
    EXPECT_TRUE(h.transcript.entries().empty()) << at;
  }
}

// Where each value of a secret option stood, so that the caller can find it in the argument
// vector: the word, and the byte after "=" or 0 for a value that is the next word.
TEST(OptionParser, TellsWhereSecretValuesStood) {
  using At = std::vector<std::pair<std::size_t, std::size_t>>;
  struct Case {
    Words args;
    At webhook;
  };
  const Case cases[] = {
      {{"--webhook", "U"}, {{1, 0}}},
      {{"-webhook", "U"}, {{1, 0}}},
      {{"-webhook=U"}, {{0, 9}}},
      {{"--webhook=U=V"}, {{0, 10}}},
      {{"--webhook="}, {{0, 10}}},
      {{"--webhook=U", "--title", "T", "-webhook", "V", "m"}, {{0, 10}, {4, 0}}},
      {{"--webhook", "--webhook=U"}, {{1, 0}}},
      {{"--title", "--webhook=U"}, {}},
      {{"m", "--webhook", "U"}, {}},
      {{"--", "--webhook=U"}, {}},
      {{"--webhook", "U", "-x", "--webhook", "V"}, {{1, 0}}},
      {{"--timeout=5", "-V"}, {}},
  };
  for (const Case& c : cases) {
    Harness h;
    h.Parse(c.args);
    At got;
    for (const options::OptionParser::ValueAt& at : h.parser.SecretValues())
      got.emplace_back(at.word, at.offset);
    EXPECT_EQ(got, c.webhook) << support::DescribeWords(c.args);
  }
}

TEST(OptionParser, AcceptsTheBooleanSpellings) {
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) {
    Harness h;
    EXPECT_EQ(h.Parse({std::string("-V=") + t}).kind, Kind::kSuccess) << t;
    EXPECT_TRUE(h.fields.version) << t;
  }
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"}) {
    Harness h;
    // -V first turns the field on, so a false afterwards comes from the spelling under test and
    // not from the default.
    EXPECT_EQ(h.Parse({"-V", std::string("--version=") + f}).kind, Kind::kSuccess) << f;
    EXPECT_FALSE(h.fields.version) << f;
  }
}

TEST(OptionParser, HelpRequestCallsTheUsageHookAndStops) {
  const Words cases[] = {
      {"-h"},       {"--h"},       {"-help"},    {"--help"},
      {"-help=x"},  {"--h=false"}, {"-h", "-V"},  // nothing after the request is read
      {"-h", "-x"},
  };
  for (const Words& args : cases) {
    Harness h;
    const options::ParseResult r = h.Parse(args);
    EXPECT_EQ(r.kind, Kind::kHelp) << support::DescribeWords(args);
    EXPECT_FALSE(h.fields.version) << support::DescribeWords(args);
    EXPECT_EQ(h.transcript.Merged(), "usage\n") << support::DescribeWords(args);
  }
}

struct FailureCase {
  Words args;
  std::string message;
};

TEST(OptionParser, FailureWritesOneLineThenCallsTheUsageHook) {
  const FailureCase cases[] = {
      {{"---x"}, "bad flag syntax: ---x"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"-x"}, "flag provided but not defined: -x"},
      {{"--x=1"}, "flag provided but not defined: -x"},
      {{"-Version"}, "flag provided but not defined: -Version"},
      {{"-title", "T", "-x", "-V"}, "flag provided but not defined: -x"},
      {{"-V=yes"}, R"(invalid boolean value "yes" for -V: parse error)"},
      {{"--version="}, R"(invalid boolean value "" for -version: parse error)"},
      {{"-V=\x01\"\xff"}, R"(invalid boolean value "\x01\"\xff" for -V: parse error)"},
      {{"-timeout"}, "flag needs an argument: -timeout"},
      {{"--title"}, "flag needs an argument: -title"},
      {{"-timeout", "abc"}, R"(invalid value "abc" for flag -timeout: parse error)"},
      {{"--timeout="}, R"(invalid value "" for flag -timeout: parse error)"},
      {{"-timeout", "1\t"}, R"(invalid value "1\t" for flag -timeout: parse error)"},
      {{"-timeout", "9223372036854775808"},
       R"(invalid value "9223372036854775808" for flag -timeout: value out of range)"},
      {{"--timeout=-0x8000000000000001"},
       R"(invalid value "-0x8000000000000001" for flag -timeout: value out of range)"},
      {{"-timeout", "99999999999999999999s"},
       R"(invalid value "99999999999999999999s" for flag -timeout: parse error)"},
  };
  for (const FailureCase& c : cases) {
    Harness h;
    const options::ParseResult r = h.Parse(c.args);
    const std::string at = support::DescribeWords(c.args);
    EXPECT_EQ(r.kind, Kind::kFailure) << at;
    EXPECT_EQ(r.message, c.message) << at;
    const std::vector<support::Transcript::Entry>& e = h.transcript.entries();
    ASSERT_EQ(e.size(), 2u) << at;
    EXPECT_EQ(e[0].stream, 2) << at;
    EXPECT_EQ(e[0].bytes, c.message + "\n") << at;
    EXPECT_EQ(e[1].stream, 1) << at;
    EXPECT_EQ(e[1].bytes, "usage\n") << at;
  }
}

// A webhook URL given where another value belongs, or as an option's name, shows only its
// scheme, host and port in the diagnostic; so does the webhook option's own value, and a
// text the caller hides, wherever it stands in a word.
TEST(OptionParser, DiagnosticsShowNoURLPathQueryOrCredentials) {
  const std::string url = "https://hooks.example/services/T0AAAAAAA/B0BBBBBBB/SECRETTOKEN1234XYZ";
  const std::string bare = "hooks.example/services/T0AAAAAAA/B0BBBBBBB/SECRETTOKEN1234XYZ";
  struct Case {
    Words args;
    std::string hidden;  // a text from elsewhere, or empty
    std::string message;
  };
  const Case cases[] = {
      {{"--timeout", url, "hi"},
       "",
       R"(invalid value "https://hooks.example" for flag -timeout: parse error)"},
      {{"--" + url}, "", "flag provided but not defined: -https://hooks.example"},
      {{"--" + url + "?a=b"}, "", "flag provided but not defined: -https://hooks.example"},
      {{"---" + url}, "", "bad flag syntax: ---https://hooks.example"},
      {{"-V=" + url}, "", R"(invalid boolean value "https://hooks.example" for -V: parse error)"},
      {{"--timeout=http://u:p@127.0.0.1:9/x"},
       "",
       R"(invalid value "http://127.0.0.1:9" for flag -timeout: parse error)"},
      // A URL without a scheme is known by where it came from: the webhook option given
      // before, or the caller.
      {{"--webhook", " " + bare + "\n", "--timeout", bare},
       "",
       R"(invalid value "hooks.example" for flag -timeout: parse error)"},
      {{"--timeout", "x" + bare},
       bare,
       R"(invalid value "xhooks.example" for flag -timeout: parse error)"},
      {{"--" + bare}, " " + bare + " ", "flag provided but not defined: -hooks.example"},
      {{"--title", bare, "--timeout", bare},
       "",
       "invalid value \"" + bare + "\" for flag -timeout: parse error"},
  };
  for (const Case& c : cases) {
    Harness h;
    if (!c.hidden.empty())
      h.parser.Hide(c.hidden);
    const options::ParseResult r = h.Parse(c.args);
    const std::string at = support::DescribeWords(c.args);
    EXPECT_EQ(r.kind, Kind::kFailure) << at;
    EXPECT_EQ(r.message, c.message) << at;
    EXPECT_EQ(h.transcript.Text(2), c.message + "\n") << at;
  }
}

TEST(OptionParser, FailsWithoutOutputOrUsageHook) {
  bool flag = true;
  options::OptionParser parser;
  // Registering stores the default at once: `flag` starts true and must be false before anything
  // is parsed.
  parser.Bool(&flag, "V", false);
  EXPECT_FALSE(flag);
  const options::ParseResult r = parser.Parse(Words{"-x"});
  EXPECT_EQ(r.kind, Kind::kFailure);
  EXPECT_EQ(r.message, "flag provided but not defined: -x");
  // The same parser can be used again after a failure, and a help request also works without a
  // hook.
  EXPECT_EQ(parser.Parse(Words{"-h"}).kind, Kind::kHelp);
}

}  // namespace
