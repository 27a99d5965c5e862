// An HTTPS server on 127.0.0.1 that speaks only HTTP/2 (chosen through ALPN "h2") and
// answers every request with a status and a body given as they are to be sent, so that
// a test can send what no ordinary server would, such as a status below 100.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace support {

class H2Server {
 public:
  // `status` is sent as the :status value unchanged (three digits, as HTTP/2 requires of
  // a real one); `body` follows in one DATA frame.
  H2Server(const std::string& cert_file, const std::string& key_file, std::string status,
           std::string body);
  ~H2Server();
  H2Server(const H2Server&) = delete;
  H2Server& operator=(const H2Server&) = delete;

  // False when the server could not start (bad certificate, no port).
  bool Running() const;
  int Port() const;
  // "https://127.0.0.1:<port>" followed by `target`.
  std::string URL(std::string_view target = "/") const;
  // Requests answered so far.
  int Answered() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace support
