/*
 * Two ways to run a program: StartTool spawns it and returns at once with a pid that StopTool
 * later ends, while RunTool blocks until RunChild has a result. Output goes to the end of a log
 * file in both, and -1 stands for failure.
 */
#include "support/tool.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <thread>

#include "support/process.h"

extern char** environ;

namespace support {

pid_t StartTool(const std::vector<std::string>& argv, const std::string& log_file) {
  if (argv.empty())
    return -1;
  // The pointers borrow the strings of `argv`, which outlive the spawn call. The null entry marks
  // the end of the array for posix_spawnp.
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Not O_CLOEXEC: the tool's standard output would be closed at exec, and what it prints
  // there lost.
  posix_spawn_file_actions_addopen(&actions, 1, log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0600);
  // File actions run in the order they were added, so descriptor 1 is already the log when it is
  // copied to 2.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

int RunTool(const std::vector<std::string>& argv, const std::string& log_file,
            std::chrono::milliseconds limit) {
  if (argv.empty())
    return -1;
  Invocation invocation;
  invocation.program = argv[0];
  invocation.args.assign(argv.begin() + 1, argv.end());
  for (char** entry = environ; *entry != nullptr; ++entry)
    invocation.env.emplace_back(*entry);
  invocation.in = Stdin::kNull;
  invocation.out = Sink::kPipe;
  invocation.err = Sink::kShared;
  invocation.limit = limit;
  const ChildResult result = RunChild(invocation);
  std::ofstream log(log_file, std::ios::app);
  log << result.out;
  if (!result.failure.empty())
    log << result.failure << "\n";
  if (result.killed)
    log << "ended after " << limit.count() << " ms\n";
  // A nonzero exit status is not folded into -1. The log has been written by now, so the reason
  // for a -1 from a failure or timeout can be read there.
  if (!result.failure.empty() || result.killed || result.signal != 0)
    return -1;
  return result.status;
}

void StopTool(pid_t pid, std::chrono::milliseconds grace) {
  // kill() treats 0 and negative ids as groups of processes, so the -1 of a failed StartTool must
  // not reach it.
  if (pid <= 0)
    return;
  kill(pid, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + grace;
  int status = 0;
  // With WNOHANG, waitpid returns 0 only while the child still runs. Its pid, once reaped, or an
  // error ends the loop.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace support
