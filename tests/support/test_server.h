// Real servers on 127.0.0.1 for tests: an HTTP/HTTPS server that records what arrives and
// answers as told, and a raw socket server for misbehaving peers. Both listen on a free
// port, serve from threads of their own and stop within a bounded time when destroyed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace support {

// A delay that lasts until the server stops.
inline constexpr std::chrono::milliseconds kForever = std::chrono::milliseconds::max();

// One request as it arrived.
struct Request {
  std::string method;
  // Path and query, as sent on the request line.
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  // The body bytes exactly as received.
  std::string body;

  // The first header called `name` (in any case), or nullopt.
  std::optional<std::string> Header(std::string_view name) const;
};

// How the server answers a request. Fields can be set directly or through the chainable
// setters: Answer(302).Header("Location", "/next").Delay(100ms).
struct Answer {
  Answer() = default;
  explicit Answer(int status_code, std::string body_bytes = std::string())
      : status(status_code), body(std::move(body_bytes)) {}

  Answer& Header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  Answer& Delay(std::chrono::milliseconds d) {
    delay = d;
    return *this;
  }
  Answer& Trickle(std::size_t bytes, std::chrono::milliseconds every) {
    trickle_bytes = bytes;
    trickle_every = every;
    return *this;
  }
  Answer& StallAfter(std::size_t bytes) {
    stall_after = bytes;
    return *this;
  }

  int status = 200;
  std::string body;
  std::string content_type = "text/plain";
  // Extra headers (a Location for a redirect, for example).
  std::vector<std::pair<std::string, std::string>> headers;
  // Time to wait before answering at all; kForever never answers.
  std::chrono::milliseconds delay{0};
  // When not zero, the body goes out `trickle_bytes` at a time, one piece per
  // `trickle_every`.
  std::size_t trickle_bytes = 0;
  std::chrono::milliseconds trickle_every{0};
  // When set, the headers (with the full Content-Length) and this many body bytes go out,
  // and the rest never comes.
  std::optional<std::size_t> stall_after;
};

// Computes the answer for a request; runs on a server thread.
using Handler = std::function<Answer(const Request&)>;

// An HTTP/1.1 server on 127.0.0.1, plain or with TLS.
class TestServer {
 public:
  // Plain HTTP.
  TestServer();
  // HTTPS with the given PEM certificate chain and key files.
  TestServer(const std::string& cert_file, const std::string& key_file);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // Empty when the server runs; otherwise why it could not start (bad certificate, no
  // port), as every fixture says it.
  std::string Problem() const;
  int Port() const;
  // "http://127.0.0.1:<port>" or "https://..." followed by `target`.
  std::string URL(std::string_view target = "/") const;

  // Answers requests for `path` (without query) with `answer`.
  void On(std::string path, Answer answer);
  // Answers requests for `path` (without query) with what `handler` computes.
  void On(std::string path, Handler handler);
  // Answers requests that no On() path matches; the default is 404 "no route".
  void OnOther(Handler handler);

  // Every request so far, in arrival order.
  std::vector<Request> Requests() const;
  // The bodies of every request so far, in arrival order.
  std::vector<std::string> Bodies() const;
  // Waits until at least `n` requests arrived or `limit` passed; whether they did.
  bool WaitForRequests(std::size_t n, std::chrono::milliseconds limit) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// One accepted connection of a RawServer. Reads and writes give up when the server stops.
class RawConnection {
 public:
  explicit RawConnection(int fd, const std::atomic<bool>& stopping)
      : fd_(fd), stopping_(stopping) {}

  // Reads up to and including the blank line that ends a request head; "" when the peer
  // closed first.
  std::string ReadHead();
  // Reads up to `n` bytes, fewer when the peer closes first.
  std::string Read(std::size_t n);
  // Writes all of `bytes`; false when the peer is gone.
  bool Write(std::string_view bytes);
  // Waits until the peer closes its side or the server stops.
  void WaitForClose();
  // Closes at once with a reset, discarding whatever is unread.
  void Reset();

 private:
  bool waitFor(short events);

  int fd_;
  const std::atomic<bool>& stopping_;
  std::string pending_;
};

// A TCP server on 127.0.0.1 that runs `script` for each connection, on a thread of its
// own; the connection is closed when the script returns.
class RawServer {
 public:
  using Script = std::function<void(RawConnection&)>;

  explicit RawServer(Script script);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  // Empty when the server listens; otherwise why it does not.
  std::string Problem() const;
  int Port() const;
  // "http://127.0.0.1:<port>" followed by `target`.
  std::string URL(std::string_view target = "/") const;
  // Connections accepted so far.
  int Connections() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A new socket listening on 127.0.0.1 at `port` (0: a port the system picks), or -1.
int ListenLoopback(int port);

// The one accept loop of the servers that are not cpp-httplib's: a socket listening on
// 127.0.0.1 at a port the system picks, and a thread that accepts each connection and
// serves it on a thread of its own, `serve` owning the descriptor. Stop (or destruction)
// ends the accepting and waits for every connection's thread; a server that tells its
// connections to stop does so before.
class LoopbackListener {
 public:
  using Serve = std::function<void(int fd)>;
  explicit LoopbackListener(Serve serve);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  void Stop();
  // 0 when it could not listen.
  int Port() const { return port_; }
  // Connections accepted so far.
  int Accepted() const { return accepted_; }

 private:
  void acceptLoop();

  Serve serve_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> connections_;
};

// The port a bound socket has, or 0.
int LocalPort(int fd);

// Whether a connection to 127.0.0.1 at `port` is accepted now.
bool AcceptsOnLoopback(int port);

// A port on 127.0.0.1 where nothing listened a moment ago, for a server to be started on,
// or 0.
int FreePort();

// A port on 127.0.0.1 where connecting is refused for as long as the test process lives, or
// 0: a socket of this process holds it without listening, so that no other server, of this
// test or of one running beside it, is given it.
int RefusedPort();

}  // namespace support
