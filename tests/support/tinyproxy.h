// A real forward proxy (tinyproxy) for tests, on a free port of 127.0.0.1.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace support {

class Tinyproxy {
 public:
  // Starts tinyproxy with a configuration of its own: it listens on and accepts clients
  // from 127.0.0.1 only, and tunnels (CONNECT) to port 443 and `connect_ports` only.
  explicit Tinyproxy(const std::vector<int>& connect_ports);
  // Stops the proxy and reaps it.
  ~Tinyproxy();
  Tinyproxy(const Tinyproxy&) = delete;
  Tinyproxy& operator=(const Tinyproxy&) = delete;

  // Empty when the proxy runs; otherwise why it does not.
  const std::string& Problem() const { return error_; }
  int Port() const { return port_; }
  // "http://127.0.0.1:<port>".
  std::string URL() const;
  // The proxy's log so far; each request it handled, CONNECT included, shows up in it.
  std::string Log() const;
  // Waits up to two seconds for `text` to show up in the log; whether it did.
  bool WaitForLog(const std::string& text) const;

 private:
  bool start(const std::vector<int>& connect_ports);

  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string error_;
};

}  // namespace support
