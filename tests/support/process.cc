/*
 * Spawns a program with its standard streams wired as asked, exchanges data with it, and reaps it
 * within a deadline. RunChild queues the stream changes as spawn file actions, starts the child,
 * then runs one poll loop that feeds the input and drains the outputs. After that it waits for the
 * child's end and kills it at the deadline. Descriptors are owned by Fd, so early returns release
 * them.
 */
#include "support/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace support {

namespace {

// An owned file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other)
      reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ~Fd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Takes `fd` and returns it moved above the standard descriptors, close-on-exec. The test
// process may itself run with 0, 1 or 2 closed; a descriptor of ours that landed there
// would be overwritten while the child's streams are put in place.
Fd aboveStandard(int fd) {
  // A negative number from a failed call passes through as an invalid Fd, so callers can test
  // valid() once. Descriptors above 2 come back with their flags unchanged.
  if (fd < 0 || fd > 2)
    return Fd(fd);
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return Fd(moved);
}

struct Pipe {
  Fd read;
  Fd write;
};

bool makePipe(Pipe& pipe) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return false;
  pipe.read = aboveStandard(fds[0]);
  pipe.write = aboveStandard(fds[1]);
  return pipe.read.valid() && pipe.write.valid();
}

// The far side of a new pseudo-terminal, whose near side is stored in `master`.
Fd openTerminal(Fd& master) {
  master = aboveStandard(::posix_openpt(O_RDWR | O_NOCTTY));
  // posix_openpt gets no close-on-exec flag here, so it is set separately. The far side can be
  // opened only after grantpt and unlockpt.
  if (!master.valid() || ::fcntl(master.get(), F_SETFD, FD_CLOEXEC) != 0 ||
      ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) {
    return Fd();
  }
  char name[128];
  if (::ptsname_r(master.get(), name, sizeof name) != 0)
    return Fd();
  return aboveStandard(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
}

std::string failure(const char* what, int err) {
  return std::string(what) + ": " + ::strerror(err);
}

// The null-terminated array points into the strings' own buffers, so `strings` must outlive it and
// stay unchanged; adding or moving a string calls for a new array.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (std::string& s : strings)
    result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

// The spawn attributes and file actions, released however the start ends.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Sets up `sink` as the child's descriptor `target`; the near end of a pipe or the file goes
// to `keep`, the far end of a pipe to `give`, which the parent closes once the child has
// started. `filled` counts the bytes put into a kFull pipe.
bool attachSink(SpawnSetup& setup, Sink sink, int target, Fd& keep, Fd& give, std::size_t& filled) {
  switch (sink) {
    case Sink::kPipe:
    case Sink::kBroken: {
      Pipe pipe;
      if (!makePipe(pipe))
        return false;
      // For kBroken the reading end stays in `pipe` and closes on return, before the child starts.
      if (sink == Sink::kPipe)
        keep = std::move(pipe.read);
      give = std::move(pipe.write);
      return posix_spawn_file_actions_adddup2(&setup.actions, give.get(), target) == 0;
    }
    case Sink::kFull: {
      Pipe pipe;
      // Non-blocking mode turns a full pipe into EAGAIN, which ends the filling loop; a blocking
      // write would hang, as nobody reads yet. With a capacity of 65,536 bytes, sixteen writes of
      // 4,096 fill it.
      if (!makePipe(pipe) || ::fcntl(pipe.write.get(), F_SETFL, O_NONBLOCK) != 0)
        return false;
      const std::string filler(1 << 12, '.');
      for (;;) {
        const ssize_t n = ::write(pipe.write.get(), filler.data(), filler.size());
        if (n > 0)
          filled += static_cast<std::size_t>(n);
        else if (errno == EAGAIN)
          break;
        else if (errno != EINTR)
          return false;
      }
      keep = std::move(pipe.read);
      give = std::move(pipe.write);
      return posix_spawn_file_actions_adddup2(&setup.actions, give.get(), target) == 0;
    }
    case Sink::kFile: {
      FILE* file = std::tmpfile();
      if (file == nullptr)
        return false;
      // The duplicate keeps the unnamed file alive after fclose closes the stream's own
      // descriptor. `give` stays empty, since the parent goes on using this one.
      keep = aboveStandard(::fcntl(fileno(file), F_DUPFD_CLOEXEC, 3));
      std::fclose(file);
      return keep.valid() &&
             posix_spawn_file_actions_adddup2(&setup.actions, keep.get(), target) == 0;
    }
    case Sink::kClosed:
      return posix_spawn_file_actions_addclose(&setup.actions, target) == 0;
    case Sink::kShared:
      return false;
  }
  return false;
}

// Everything in the file from its start.
std::string readFile(const Fd& fd) {
  std::string content;
  char buffer[1 << 16];
  for (;;) {
    // Explicit offsets make the file position, which the child's writes have moved, irrelevant. A
    // file of 70,000 bytes comes as 65,536, then 4,464, then 0.
    const ssize_t n = ::pread(fd.get(), buffer, sizeof buffer, static_cast<off_t>(content.size()));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return content;
    content.append(buffer, static_cast<size_t>(n));
  }
}

// Whether the child has ended, without collecting its status.
bool ended(pid_t pid) {
  // While the child still runs, waitid returns 0 and leaves si_pid at 0, hence the comparison.
  // WNOWAIT leaves the child for wait4 in RunChild.
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

// Does a single read, after poll has reported the descriptor. End of file or a lasting error
// closes `fd`, which takes it out of RunChild's loop; EINTR and EAGAIN leave it for the next
// round.
void drain(Fd& fd, std::string& into) {
  char buffer[1 << 16];
  const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
  if (n > 0)
    into.append(buffer, static_cast<size_t>(n));
  else if (n == 0 || (errno != EINTR && errno != EAGAIN))
    fd.reset();
}

}  // namespace

ChildResult RunChild(const Invocation& invocation) {
  ChildResult result;
  ::signal(SIGPIPE, SIG_IGN);
  const auto deadline = std::chrono::steady_clock::now() + invocation.limit;

  SpawnSetup setup;
  sigset_t signals;
  // One set serves twice: empty as the signal mask, then with SIGPIPE as the signals to put back
  // to default. Ignored signals stay ignored across exec, so without this the child would inherit
  // SIG_IGN.
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&setup.attr, &signals);
  sigaddset(&signals, SIGPIPE);
  posix_spawnattr_setsigdefault(&setup.attr, &signals);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  Fd input;     // our end of the child's input pipe
  Fd terminal;  // the near side of the pseudo-terminal, held open while the child runs
  Fd out;
  Fd err;
  std::vector<Fd> given;  // the child's ends, closed here once it has started
  given.resize(3);

  bool ready = true;
  switch (invocation.in) {
    case Stdin::kPipe:
    case Stdin::kSlowPipe: {
      Pipe pipe;
      // Our end is non-blocking because a blocking write of a large input could wait on a child
      // that is itself waiting for its output to be read.
      ready = makePipe(pipe) && ::fcntl(pipe.write.get(), F_SETFL, O_NONBLOCK) == 0;
      if (invocation.in == Stdin::kSlowPipe)
        ready = ready && ::fcntl(pipe.read.get(), F_SETFL, O_NONBLOCK) == 0;
      input = std::move(pipe.write);
      given[0] = std::move(pipe.read);
      ready = ready && posix_spawn_file_actions_adddup2(&setup.actions, given[0].get(), 0) == 0;
      break;
    }
    case Stdin::kNull:
      ready = posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0) == 0;
      break;
    case Stdin::kTerminal:
      given[0] = openTerminal(terminal);
      ready = given[0].valid() &&
              posix_spawn_file_actions_adddup2(&setup.actions, given[0].get(), 0) == 0;
      break;
    case Stdin::kDirectory:
      ready =
          posix_spawn_file_actions_addopen(&setup.actions, 0, "/", O_RDONLY | O_DIRECTORY, 0) == 0;
      break;
    case Stdin::kClosed:
      ready = posix_spawn_file_actions_addclose(&setup.actions, 0) == 0;
      break;
  }
  std::size_t out_filled = 0;
  std::size_t err_filled = 0;
  // File actions run in the order added, and their sources lie above 2, so wiring descriptor 0 or
  // 1 cannot overwrite a source needed later.
  ready = ready && attachSink(setup, invocation.out, 1, out, given[1], out_filled);
  if (invocation.err == Sink::kShared) {
    ready = ready && invocation.out == Sink::kPipe &&
            posix_spawn_file_actions_adddup2(&setup.actions, given[1].get(), 2) == 0;
  } else {
    ready = ready && attachSink(setup, invocation.err, 2, err, given[2], err_filled);
  }
  if (!ready) {
    result.failure = failure("setting up the child's streams", errno);
    return result;
  }

  std::vector<std::string> argv_strings{invocation.program};
  argv_strings.insert(argv_strings.end(), invocation.args.begin(), invocation.args.end());
  std::vector<std::string> env_strings = invocation.env;
  std::vector<char*> argv = pointers(argv_strings);
  std::vector<char*> envp = pointers(env_strings);

  pid_t pid = -1;
  int rc = 0;
  if (invocation.file_size_limit || invocation.open_files_limit ||
      invocation.pending_signals_limit) {
    // util-linux's prlimit sets the limit and then executes the program in its place, so
    // that the limit holds from the program's first write, however fast it starts.
    std::vector<std::string> limits = {"prlimit"};
    if (invocation.file_size_limit) {
      const std::string bytes = std::to_string(*invocation.file_size_limit);
      limits.push_back("--fsize=" + bytes + ":" + bytes);
    }
    if (invocation.open_files_limit) {
      const std::string files = std::to_string(*invocation.open_files_limit);
      limits.push_back("--nofile=" + files + ":" + files);
    }
    if (invocation.pending_signals_limit) {
      const std::string queued = std::to_string(*invocation.pending_signals_limit);
      limits.push_back("--sigpending=" + queued + ":" + queued);
    }
    // Ends prlimit's own options, so arguments starting with a dash go to the program. A file size
    // limit of 4096 gives: prlimit --fsize=4096:4096 -- program args.
    limits.emplace_back("--");
    argv_strings.insert(argv_strings.begin(), limits.begin(), limits.end());
    // The insertion moved the strings, so the earlier pointers are no longer usable.
    argv = pointers(argv_strings);
    // If the program cannot be executed, the spawn of prlimit has still succeeded, so the error
    // shows as an exit status and not in `failure`.
    rc = ::posix_spawnp(&pid, "prlimit", &setup.actions, &setup.attr, argv.data(), envp.data());
  } else {
    // A program named without a folder is looked for on this process's PATH.
    rc = ::posix_spawnp(&pid, invocation.program.c_str(), &setup.actions, &setup.attr, argv.data(),
                        envp.data());
  }
  if (rc != 0) {
    result.failure = failure("starting the child", rc);
    return result;
  }
  // Our copies of the writing ends must go, or the output pipes would not reach end of file and
  // the loop below would last until the deadline.
  given.clear();

  // Files are read once the child has ended; pipes as the child writes.
  Fd out_file;
  Fd err_file;
  // Moving a file out leaves `out` or `err` invalid, which keeps it out of the poll loop.
  if (invocation.out == Sink::kFile)
    out_file = std::move(out);
  if (invocation.err == Sink::kFile)
    err_file = std::move(err);
  const bool holding = invocation.out == Sink::kFull || invocation.err == Sink::kFull;
  const auto held_until = std::chrono::steady_clock::now() + invocation.hold;

  std::string_view pending = invocation.input;
  // With nothing to send, the child gets end of file at once, even on a kSlowPipe with a hold.
  if (pending.empty())
    input.reset();
  const bool trickling = invocation.in == Stdin::kSlowPipe && invocation.trickle_bytes > 0;
  auto next_piece = held_until;
  // Runs until the streams close, not until the child exits: a descendant that keeps an output
  // open prolongs it up to the deadline.
  while (input.valid() || out.valid() || err.valid()) {
    const auto now = std::chrono::steady_clock::now();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    if (left.count() <= 0)
      break;
    // While the outputs are held, the child's end is looked for every few milliseconds.
    const bool held = holding && now < held_until && !ended(pid);
    const bool input_held =
        invocation.in == Stdin::kSlowPipe && now < (trickling ? next_piece : held_until);
    pollfd fds[3];
    nfds_t count = 0;
    Fd* owners[3];
    for (Fd* fd : {&input, &out, &err}) {
      if (fd->valid() && (fd == &input ? !input_held : !held)) {
        fds[count] = {fd->get(), static_cast<short>(fd == &input ? POLLOUT : POLLIN), 0};
        owners[count++] = fd;
      }
    }
    // `left` is rounded down, so one is added: with 1.4 ms to go, poll waits 2 ms instead of
    // waking early.
    const int wait = held || input_held ? 5 : static_cast<int>(left.count() + 1);
    if (::poll(fds, count, wait) < 0 && errno != EINTR)
      break;
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0)
        continue;
      if (owners[i] == &input) {
        // Ten bytes with trickle_bytes of 4 go out as 4, 4 and 2.
        const std::size_t piece =
            trickling ? std::min(pending.size(), invocation.trickle_bytes) : pending.size();
        const ssize_t n = ::write(input.get(), pending.data(), piece);
        if (n > 0)
          pending.remove_prefix(static_cast<size_t>(n));
        if (n > 0 && trickling)
          next_piece = std::chrono::steady_clock::now() + invocation.trickle_every;
        if (pending.empty() || (n < 0 && errno != EINTR && errno != EAGAIN))
          input.reset();
      } else {
        drain(*owners[i], owners[i] == &out ? result.out : result.err);
      }
    }
  }

  int wstatus = 0;
  struct rusage usage {};
  for (;;) {
    // wait4 comes before the deadline check, so a child that has already ended is not marked as
    // killed. It also yields this child's own resource usage.
    const pid_t done = ::wait4(pid, &wstatus, WNOHANG, &usage);
    if (done == pid)
      break;
    if (done < 0 && errno != EINTR) {
      result.failure = failure("waiting for the child", errno);
      return result;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      result.killed = true;
      while (::wait4(pid, &wstatus, 0, &usage) < 0 && errno == EINTR) {
      }
      break;
    }
    ::poll(nullptr, 0, 5);
  }
  if (out_file.valid())
    result.out = readFile(out_file);
  if (err_file.valid())
    result.err = readFile(err_file);
  // The filler was written first, so it is at the front: 65,536 bytes of it and 64 from the child
  // leave 64. If less was read, erase removes what there is.
  result.out.erase(0, out_filled);
  result.err.erase(0, err_filled);
  result.peak_kib = usage.ru_maxrss;
  if (WIFEXITED(wstatus))
    result.status = WEXITSTATUS(wstatus);
  else if (WIFSIGNALED(wstatus))
    result.signal = WTERMSIG(wstatus);
  return result;
}

std::vector<std::string> QuietEnvironment() {
  std::vector<std::string> env;
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = ::getenv(name))
      env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

Invocation UnderAddressSpaceLimit(long kib, const std::string& program,
                                  const std::vector<std::string>& args) {
  Invocation invocation;
  invocation.program = "/bin/sh";
  // In sh -c, the word after the script becomes $0 and the rest become $@. The && stops the
  // program from running without its limit, and exec keeps the process id, so status and signals
  // are the program's own.
  invocation.args = {"-c", "ulimit -v " + std::to_string(kib) + " && exec \"$0\" \"$@\"", program};
  invocation.args.insert(invocation.args.end(), args.begin(), args.end());
  invocation.env = QuietEnvironment();
  invocation.in = Stdin::kNull;
  return invocation;
}

}  // namespace support
