// A real Apache or nginx for tests, run in the foreground on a free port of 127.0.0.1 with a
// configuration of its own, for what only a real server's behaviour shows (how it writes a
// redirect's Location, for one).
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace support {

enum class WebServerKind { kApache, kNginx };

class WebServer {
 public:
  // Starts the server with `directives` in its one server block (nginx) or in the main
  // configuration (Apache); nginx's `return 301 https://$host$request_uri;` or Apache's
  // `Redirect permanent / https://host/`, for example.
  WebServer(WebServerKind kind, const std::string& directives);
  // Stops the server and reaps it.
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Whether the server's program is installed at all: a test skips, saying so, when not.
  bool Installed() const { return installed_; }
  // Empty when the server runs; otherwise why it does not.
  const std::string& Problem() const { return error_; }
  int Port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `target`.
  std::string URL(std::string_view target = "/") const;
  // "apache2" or "nginx".
  const char* Name() const;

 private:
  bool start(const std::string& directives);
  std::string config(const std::string& directives) const;

  WebServerKind kind_;
  TempDir dir_;
  bool installed_ = false;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string error_;
};

}  // namespace support
