// The run sequence: from the argument vector and the standard streams to an exit status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "error/error.h"
#include "io/stream.h"
#include "options/option_parser.h"
#include "slack/webhook.h"

namespace cli {

// What the options of one run ask for.
struct Options {
  bool ShowVersion = false;
  std::string WebhookURL;
  std::int64_t TimeoutSec = slack::kDefaultTimeout.count();
  std::string Title;
};

// Registers the program's options into `parser`, each with its field in `opts`: the one
// table of the run sequence, the parser's tests and its fuzzer.
void RegisterOptions(options::OptionParser& parser, Options& opts);

// Runs hookcast on the process's standard streams and returns the exit status. Once the
// options are parsed, the webhook URLs given on the command line are overwritten in
// `argv`, so that other users of the machine no longer see them in the process's
// arguments. No exception leaves it: memory running out, wherever it happens, ends the run
// with its line and status 1.
[[nodiscard]] int Run(int argc, char** argv);

// Told, once the options are parsed, of each webhook URL given as an option: the index
// of its argument in `args` and the offset in it where the URL begins.
using ArgumentHider = std::function<void(std::size_t arg, std::size_t offset)>;

// The run sequence. args[0] is the program's name and is skipped.
[[nodiscard]] int run(std::span<const std::string> args, io::Input& in, io::Output& out,
                      io::Output& err, const ArgumentHider& hide = {});

// The message: the words joined by single spaces, or else standard input read to its end
// and trimmed.
error::Expected<std::string> message(std::span<const std::string> words, io::Input& in);

// Whether the stream is a character device; false when that cannot be told.
bool isTerminal(const io::Input& in);

}  // namespace cli
