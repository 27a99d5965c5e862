// Running the command-line tools that the fixtures rely on (openssl, tinyproxy).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace support {

// Starts `argv` (looked up on PATH) with standard input from /dev/null and standard
// output and error appended to `log_file`; the child's id, or -1 when it cannot start.
pid_t StartTool(const std::vector<std::string>& argv, const std::string& log_file);

// Runs `argv` as StartTool does and waits for it; its exit status, or -1 when it could not
// run or did not exit normally.
int RunTool(const std::vector<std::string>& argv, const std::string& log_file);

// Ends a child started by StartTool: SIGTERM, then SIGKILL once `grace` has passed, and
// reaps it.
void StopTool(pid_t pid, std::chrono::milliseconds grace);

}  // namespace support
