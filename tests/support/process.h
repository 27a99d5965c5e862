// Runs a program as a child process with chosen standard streams and environment, and
// collects what it writes and how it ended, within a hard time bound.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace support {

// What the child finds as its standard input.
enum class Stdin {
  kPipe,       // a pipe carrying Invocation::input, then end of file
  kSlowPipe,   // the same, but non-blocking on the child's side too, and fed only after
               // Invocation::hold: the child's reads find no data for a while
  kNull,       // the null device
  kTerminal,   // the far side of a fresh pseudo-terminal
  kDirectory,  // the root directory, opened for reading
  kClosed,     // no descriptor 0 at all
};

// What the child finds as its standard output or standard error.
enum class Sink {
  kPipe,    // a pipe read to its end
  kBroken,  // a pipe whose reading end is already closed
  kClosed,  // no descriptor at all
  kShared,  // standard error only: the same pipe as standard output (which must be kPipe)
  kFile,    // a new regular file, read once the child has ended
  kFull,    // a non-blocking pipe, filled to the brim before the child starts and read
            // only after Invocation::hold; what the filling put in is not in the result
};

struct Invocation {
  // A path, or a name looked for on this process's PATH.
  std::string program;
  std::vector<std::string> args;  // after the program's name
  // The whole environment of the child, as NAME=value entries.
  std::vector<std::string> env;
  Stdin in = Stdin::kPipe;
  std::string input;
  Sink out = Sink::kPipe;
  Sink err = Sink::kPipe;
  // The child is killed once this has passed.
  std::chrono::milliseconds limit{20'000};
  // How long a kFull output is left unread, unless the child ends before, and how long a
  // kSlowPipe input waits before it is fed.
  std::chrono::milliseconds hold{0};
  // When not zero, a kSlowPipe input is fed `trickle_bytes` at a time, one piece per
  // `trickle_every`, as a slow writer feeds it: the child's reads keep finding no data
  // between the pieces.
  std::size_t trickle_bytes = 0;
  std::chrono::milliseconds trickle_every{0};
  // When set, the child's limit on the size of the files it writes (RLIMIT_FSIZE, in
  // bytes), in place from its start: the child runs through util-linux's prlimit.
  std::optional<std::uint64_t> file_size_limit;
  // When set, the child's limit on open file descriptors (RLIMIT_NOFILE, as `ulimit -n`
  // sets it), through prlimit in the same way.
  std::optional<std::uint64_t> open_files_limit;
  // When set, the child's limit on queued signals (RLIMIT_SIGPENDING, as `ulimit -i` sets
  // it; at 0 no POSIX timer can be made), through prlimit in the same way.
  std::optional<std::uint64_t> pending_signals_limit;
};

struct ChildResult {
  int status = -1;      // exit status, -1 when the child was ended by a signal
  int signal = 0;       // the signal that ended the child, or 0
  bool killed = false;  // the time bound ran out
  std::string out;      // with Sink::kShared, both streams in the order written
  std::string err;
  std::string failure;  // why the child could not be started, or empty
  // The child's peak resident memory in KiB (getrusage's ru_maxrss), 0 when not known. It
  // counts what the calling process had resident when the child started (the child is
  // spawned sharing its memory until it runs the program).
  long peak_kib = 0;
};

// Starts the child, feeds its input, reads its outputs and waits for its end. SIGPIPE is
// ignored in the calling process (a child that does not read its input must not end the
// test); the child starts with default signal dispositions and an empty signal mask.
ChildResult RunChild(const Invocation& invocation);

// An environment for a child that holds only the sanitizer settings of this process, so
// that no proxy or webhook variable of the caller leaks in.
std::vector<std::string> QuietEnvironment();

// `program` with `args` under an address-space limit of `kib` KiB (RLIMIT_AS, as
// `ulimit -v` sets it): /bin/sh sets the limit and runs the program in its place. The
// environment is QuietEnvironment(), standard input the null device.
Invocation UnderAddressSpaceLimit(long kib, const std::string& program,
                                  const std::vector<std::string>& args);

}  // namespace support
