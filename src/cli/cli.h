// The run sequence: from the argument vector and the standard streams to an exit status.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "error/error.h"
#include "io/stream.h"

namespace cli {

// What the options of one run ask for.
struct Options {
  bool ShowVersion = false;
  std::string WebhookURL;
  std::int64_t TimeoutSec = 10;
  std::string Title;
};

// Runs hookcast on the process's standard streams and returns the exit status. No
// exception leaves it.
int Run(int argc, const char* const* argv);

// The run sequence. args[0] is the program's name and is skipped.
int run(std::span<const std::string> args, io::Input& in, io::Output& out, io::Output& err);

// The message: the words joined by single spaces, or else standard input read to its end
// and trimmed.
error::Expected<std::string> message(std::span<const std::string> words, io::Input& in);

// Whether the stream is a character device; false when that cannot be told.
bool isTerminal(const io::Input& in);

}  // namespace cli
