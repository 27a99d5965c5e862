// options::OptionParser on arbitrary argument vectors (the input split on NUL into
// words), registered as the program registers it. Every parse ends in exactly one of its
// three results; a failure has written its message, escaped as every line is and showing
// no more of a URL than its scheme, host and port, and one newline in one write, and then
// called the usage hook, once each; a help request only called the hook; and a success
// leaves a tail of the words that does not start with an option.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "cli/cli.h"
#include "io/stream.h"
#include "options/option_parser.h"
#include "oracle.h"

namespace {

class Recorder final : public io::Output {
 public:
  void Write(std::string_view bytes) override { writes.emplace_back(bytes); }
  std::vector<std::string> writes;
};

std::vector<std::string> splitWords(std::string_view in) {
  std::vector<std::string> words;
  if (in.empty())
    return words;
  while (true) {
    const std::size_t nul = in.find('\0');
    words.emplace_back(in.substr(0, nul));
    if (nul == std::string_view::npos)
      return words;
    in.remove_prefix(nul + 1);
  }
}

bool knownMessage(std::string_view m) {
  for (std::string_view prefix :
       {"bad flag syntax: -", "flag provided but not defined: -", "invalid boolean value \"",
        "flag needs an argument: -", "invalid value \""}) {
    if (m.substr(0, prefix.size()) == prefix)
      return true;
  }
  return false;
}

// Whether m shows more of an http or https URL in it (the scheme in any case) than its
// scheme, host and port: a path, query, fragment or user information before the next space.
bool showsBeyondHost(std::string_view m) {
  std::string lower(m);
  for (char& c : lower)
    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (std::size_t at = lower.find("http"); at != std::string::npos;
       at = lower.find("http", at + 1)) {
    std::size_t pos = at + 4;
    if (lower.compare(pos, 1, "s") == 0)
      ++pos;
    if (lower.compare(pos, 1, ":") != 0)
      continue;
    ++pos;
    while (pos < lower.size() && (lower[pos] == '/' || lower[pos] == '\\'))
      ++pos;
    const std::size_t end = std::min(lower.find(' ', pos), lower.size());
    if (lower.substr(pos, end - pos).find_first_of("/?#@") != std::string::npos)
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> words =
      splitWords(std::string_view(reinterpret_cast<const char*>(data), size));

  cli::Options opts{true, "x", 0, "x"};
  const bool& show_version = opts.ShowVersion;
  const std::string& webhook = opts.WebhookURL;
  const std::int64_t& timeout = opts.TimeoutSec;
  const std::string& title = opts.Title;
  Recorder diagnostics;
  int usage_calls = 0;
  std::size_t writes_before_usage = 0;

  options::OptionParser parser;
  parser.SetOutput(&diagnostics);
  parser.SetUsage([&] {
    ++usage_calls;
    writes_before_usage = diagnostics.writes.size();
  });
  cli::RegisterOptions(parser, opts);
  FUZZ_CHECK(!show_version && webhook.empty() && timeout == 10 && title.empty());

  const options::ParseResult result = parser.Parse(words);
  switch (result.kind) {
    case options::ParseResult::Kind::kSuccess: {
      FUZZ_CHECK(diagnostics.writes.empty() && usage_calls == 0);
      const std::vector<std::string>& rest = parser.Remaining();
      FUZZ_CHECK(rest.size() <= words.size());
      const std::size_t start = words.size() - rest.size();
      FUZZ_CHECK(std::equal(rest.begin(), rest.end(), words.begin() + static_cast<long>(start)));
      if (!rest.empty() && (start == 0 || words[start - 1] != "--"))
        FUZZ_CHECK(rest[0].size() < 2 || rest[0][0] != '-');
      break;
    }
    case options::ParseResult::Kind::kHelp:
      FUZZ_CHECK(diagnostics.writes.empty() && usage_calls == 1);
      break;
    case options::ParseResult::Kind::kFailure:
      // The line written is the message escaped as every line is.
      if (diagnostics.writes.size() != 1 ||
          diagnostics.writes[0] != fuzz::ReferenceEscapeControls(result.message) + "\n" ||
          !knownMessage(result.message) || showsBeyondHost(result.message)) {
        for (const std::string& w : diagnostics.writes)
          std::fprintf(stderr, "written: %s\n", fuzz::Show(w).c_str());
        std::fprintf(stderr, "returned: %s\n", fuzz::Show(result.message).c_str());
        FUZZ_CHECK(false);
      }
      FUZZ_CHECK(usage_calls == 1 && writes_before_usage == 1);
      break;
    default:
      FUZZ_CHECK(false);
  }
  return 0;
}
