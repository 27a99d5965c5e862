#include "cli/cli.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/usage.h"
#include "io/environment.h"
#include "options/option_parser.h"
#include "slack/webhook.h"
#include "text/quote.h"
#include "text/trim.h"
#include "version/version.h"

namespace cli {

namespace {

constexpr std::string_view kMessageRequired = "message is required. provide args or pipe via stdin";
constexpr std::string_view kURLRequired =
    "Slack webhook URL is required. Set --webhook or SLACK_WEBHOOK_URL.";
// Memory running out reads "out of memory". Its line is written whole, since no line can be
// built then, and its failure needs no memory: the text fits in the string itself.
constexpr std::string_view kOutOfMemoryLine = "out of memory\n";
constexpr std::string_view kOutOfMemory = kOutOfMemoryLine.substr(0, kOutOfMemoryLine.size() - 1);

// Seconds to nanoseconds, saturating at the limits of the type: a limit too long to hold
// becomes the longest one, and a too negative one stays negative.
std::chrono::nanoseconds timeoutFor(std::int64_t seconds) {
  constexpr std::int64_t kPerSecond = 1'000'000'000;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  if (seconds > kMax / kPerSecond)
    return std::chrono::nanoseconds(kMax);
  if (seconds < kMin / kPerSecond)
    return std::chrono::nanoseconds(kMin);
  return std::chrono::nanoseconds(seconds * kPerSecond);
}

// The trimmed option, or else the trimmed value of the environment variable.
std::string webhookURL(const std::string& option, const std::optional<std::string>& env) {
  std::string_view url = text::Trim(option);
  if (!url.empty())
    return std::string(url);
  return env ? std::string(text::Trim(*env)) : std::string();
}

// Under an address-space limit so tight that the C++ runtime found no room for its
// emergency pool at start, even throwing std::bad_alloc needs memory that is not there,
// and the process would abort. Room for that is set aside at entry and given back when
// an allocation first fails.
void* reserve = nullptr;

void onAllocationFailure() {
  std::free(reserve);
  reserve = nullptr;
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

// What `step` returns, or what `outOfMemory` returns when memory runs out inside it. The
// one rule of every phase: std::length_error, which a container throws for a size it
// cannot hold, counts as memory running out, as std::bad_alloc does.
template <typename Step, typename OutOfMemory>
auto unlessOutOfMemory(Step&& step, OutOfMemory&& outOfMemory) -> decltype(step()) {
  try {
    return step();
  } catch (const std::bad_alloc&) {
    return outOfMemory();
  } catch (const std::length_error&) {
    return outOfMemory();
  }
}

// What `step` returns, or its failure "out of memory" when memory runs out inside it: a
// failed read of standard input, or a failed send.
template <typename Step>
auto failingOnNoMemory(Step&& step) -> decltype(step()) {
  return unlessOutOfMemory(std::forward<Step>(step),
                           [] { return error::Error{std::string(kOutOfMemory)}; });
}

}  // namespace

void RegisterOptions(options::OptionParser& parser, Options& opts) {
  parser.Bool(&opts.ShowVersion, "version", false);
  parser.Bool(&opts.ShowVersion, "V", false);
  parser.String(&opts.WebhookURL, "webhook", "", options::Secrecy::kSecret);
  parser.Int64(&opts.TimeoutSec, "timeout", slack::kDefaultTimeout.count());
  parser.String(&opts.Title, "title", "");
}

int Run(int argc, char** argv) {
  io::FdInput in(0);
  io::FdOutput out(1);
  io::FdOutput err(2);
  constexpr std::size_t kReserve = 16 << 10;
  reserve = std::malloc(kReserve);
  if (reserve == nullptr) {
    err.Write(kOutOfMemoryLine);
    return 1;
  }
  std::set_new_handler(onAllocationFailure);
  const int status = unlessOutOfMemory(
      [&] {
        std::vector<std::string> args;
        if (argv != nullptr) {
          for (int i = 0; i < argc && argv[i] != nullptr; ++i)
            args.emplace_back(argv[i]);
        }
        // Overwritten with zeros, as database clients hide passwords: /proc/PID/cmdline and
        // ps then show nothing of the URL, only where it was.
        const auto hide = [argc, argv](std::size_t arg, std::size_t offset) {
          if (arg >= static_cast<std::size_t>(argc) || argv[arg] == nullptr)
            return;
          const std::size_t size = std::strlen(argv[arg]);
          if (offset < size)
            std::memset(argv[arg] + offset, 0, size - offset);
        };
        return run(args, in, out, err, hide);
      },
      [&] {
        err.Write(kOutOfMemoryLine);
        return 1;
      });
  std::set_new_handler(nullptr);
  std::free(reserve);
  reserve = nullptr;
  return status;
}

int run(std::span<const std::string> args, io::Input& in, io::Output& out, io::Output& err,
        const ArgumentHider& hide) {
  options::OptionParser parser;
  parser.SetOutput(&err);
  parser.SetUsage([&out] { Usage(out); });
  Options opts;
  RegisterOptions(parser, opts);

  // Memory running out while parsing ends the run with that alone: no diagnostic and no
  // usage; the URLs found by then are hidden all the same.
  std::optional<std::string> envURL;
  const std::optional<options::ParseResult> parsed = unlessOutOfMemory(
      [&]() -> std::optional<options::ParseResult> {
        // Read before the parse, whose diagnostics must not show it; the run takes it for
        // its URL only where the option gives none.
        envURL = io::ProcessEnv("SLACK_WEBHOOK_URL");
        if (envURL)
          parser.Hide(*envURL);
        return parser.Parse(args.empty() ? args : args.subspan(1));
      },
      [] { return std::nullopt; });
  if (hide) {
    for (const options::OptionParser::ValueAt& at : parser.SecretValues())
      hide(at.word + 1, at.offset);
  }
  if (!parsed) {
    err.Write(kOutOfMemoryLine);
    return 1;
  }
  switch (parsed->kind) {
    case options::ParseResult::Kind::kHelp:
      Usage(out);
      return 0;
    case options::ParseResult::Kind::kFailure:
      err.Write(text::Line({parsed->message}));
      Usage(err);
      return 2;
    case options::ParseResult::Kind::kSuccess:
      break;
  }

  if (opts.ShowVersion) {
    out.Write(text::Line({version::String()}));
    return 0;
  }

  const std::vector<std::string>& words = parser.Remaining();
  if (words.empty() && isTerminal(in)) {
    err.Write(text::Line({kMessageRequired}));
    Usage(err);
    return 2;
  }

  std::string url = webhookURL(opts.WebhookURL, envURL);
  if (url.empty()) {
    err.Write(text::Line({kURLRequired}));
    return 2;
  }

  error::Expected<std::string> text = message(words, in);
  if (!text.ok()) {
    err.Write(text::Line({"read message error:", text.failure().text}));
    return 1;
  }
  if (text.value().empty()) {
    Usage(err);
    return 2;
  }

  const slack::WebhookClient client{std::move(url), timeoutFor(opts.TimeoutSec)};
  const error::Status sent =
      failingOnNoMemory([&] { return client.Send(opts.Title, std::move(text.value())); });
  if (!sent.ok()) {
    err.Write(text::Line({"send failed:", sent.failure().text}));
    return 1;
  }
  out.Write(text::Line({"ok"}));
  return 0;
}

error::Expected<std::string> message(std::span<const std::string> words, io::Input& in) {
  if (!words.empty()) {
    std::string joined = words.front();
    for (const std::string& word : words.subspan(1))
      joined.append(1, ' ').append(word);
    return joined;
  }
  error::Expected<std::string> read = failingOnNoMemory([&] { return in.ReadAll(); });
  if (read.ok())
    text::TrimInPlace(read.value());
  return read;
}

bool isTerminal(const io::Input& in) {
  // Without a descriptor (-1), fstat fails.
  struct stat st;
  return ::fstat(in.Descriptor(), &st) == 0 && S_ISCHR(st.st_mode);
}

}  // namespace cli
