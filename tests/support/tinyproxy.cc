/*
 * Runs a tinyproxy process for the lifetime of the object, with its configuration and logs in a
 * temporary directory. The constructor makes up to five attempts through start(), each on a newly
 * picked port, and leaves the outcome in error_. start() polls until the port accepts a connection
 * or the child exits, so a constructed object with an empty error_ can be used at once.
 */
#include "support/tinyproxy.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/test_server.h"
#include "support/tool.h"

namespace support {

Tinyproxy::Tinyproxy(const std::vector<int>& connect_ports) {
  if (dir_.Path().empty()) {
    error_ = "no temporary directory";
    return;
  }
  // The free port can be taken by someone else before tinyproxy binds it; try again then.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (start(connect_ports))
      return;
  }
  if (error_.empty())
    error_ = "tinyproxy did not start: " + Log();
}

// Returns whether to stop trying, not whether the proxy runs: true with error_ set is a failure
// that another port would not cure, false asks for another attempt.
bool Tinyproxy::start(const std::vector<int>& connect_ports) {
  port_ = FreePort();
  if (port_ == 0)
    return false;
  std::string config = "Port " + std::to_string(port_) +
                       "\n"
                       "Listen 127.0.0.1\n"
                       "Allow 127.0.0.1\n"
                       "Timeout 10\n"
                       "MaxClients 20\n"
                       "LogLevel Connect\n"
                       "LogFile \"" +
                       dir_.File("tinyproxy.log") + "\"\nConnectPort 443\n";
  for (int p : connect_ports)
    config += "ConnectPort " + std::to_string(p) + "\n";
  std::string config_file = dir_.Write("tinyproxy.conf", config);
  // -d keeps tinyproxy in the foreground, so pid_ is the server itself and waitpid sees its exit.
  pid_ = StartTool({"tinyproxy", "-d", "-c", config_file}, dir_.File("output.log"));
  if (pid_ < 0) {
    error_ = "cannot run tinyproxy";
    return true;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // waitpid has reaped the child, so its id may be reused and must not be signalled later.
      pid_ = -1;
      return false;
    }
    if (AcceptsOnLoopback(port_))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  StopTool(pid_, std::chrono::seconds(1));
  pid_ = -1;
  error_ = "tinyproxy did not listen within 5 seconds";
  return true;
}

Tinyproxy::~Tinyproxy() {
  StopTool(pid_, std::chrono::seconds(2));
}

std::string Tinyproxy::URL() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::string Tinyproxy::Log() const {
  return ReadFile(dir_.File("tinyproxy.log"));
}

bool Tinyproxy::WaitForLog(const std::string& text) const {
  // The log is written by another process, so it is read again every 5 ms until the text appears.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (Log().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace support
