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

// Runs `argv` (looked up on PATH) through RunChild, with this process's environment,
// standard input from /dev/null and what it writes appended to `log_file`, ended once
// `limit` has passed; its exit status, or -1 when it could not run, did not exit normally
// or ran out of time.
int RunTool(const std::vector<std::string>& argv, const std::string& log_file,
            std::chrono::milliseconds limit = std::chrono::seconds(60));

// Ends a child started by StartTool: SIGTERM, then SIGKILL once `grace` has passed, and
// reaps it.
void StopTool(pid_t pid, std::chrono::milliseconds grace);

}  // namespace support
