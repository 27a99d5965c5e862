// An HTTPS server on 127.0.0.1 that speaks only HTTP/2 (chosen through ALPN "h2"), on the
// nghttp2 library. It reads each request whole and then answers it with a status and a body
// given as they are to be sent, so that a test can send what no ordinary server would, such
// as a status below 100; or it refuses the request as a front end that lost its backend
// does: with RST_STREAM REFUSED_STREAM, or with GOAWAY naming no stream as processed, or it
// goes away after the request; each request of a sequence as told.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// What the server does with a request once it has read the whole of it.
enum class H2Reply {
  kAnswer,         // the status and body it was given
  kRefusedStream,  // RST_STREAM with REFUSED_STREAM, the connection left open
  kGoAway,         // GOAWAY with last stream 0 and NO_ERROR, then the connection closed
  // GOAWAY whose last stream is the request's (it may have been processed), with
  // INTERNAL_ERROR, then the connection closed without an answer
  kGoAwayAfter,
  kRedirect,  // 307 with Location /next, the connection left open
};

// One request as the server read it.
struct H2Request {
  std::string method;
  std::string path;
  std::string body;
};

class H2Server {
 public:
  // `status` is sent as the :status value unchanged (three digits, as HTTP/2 requires of
  // a real one); `body` follows in one DATA frame.
  H2Server(const std::string& cert_file, const std::string& key_file, std::string status,
           std::string body);
  // A server that refuses every request as `reply` says.
  H2Server(const std::string& cert_file, const std::string& key_file, H2Reply reply);
  // A server that does with the nth request it reads, over all connections, what the nth
  // of `replies` says, and with any later one what the last says.
  H2Server(const std::string& cert_file, const std::string& key_file, std::vector<H2Reply> replies);
  ~H2Server();
  H2Server(const H2Server&) = delete;
  H2Server& operator=(const H2Server&) = delete;

  // Empty when the server runs; otherwise why it could not start.
  std::string Problem() const;
  int Port() const;
  // "https://127.0.0.1:<port>" followed by `target`.
  std::string URL(std::string_view target = "/") const;
  // Requests answered so far.
  int Answered() const;
  // Every request read whole so far, in order, over all connections.
  std::vector<H2Request> Requests() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace support
