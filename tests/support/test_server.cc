#include "support/test_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <httplib.h>

namespace support {
namespace {

// An idle poll returns after this long so that the stop flag is looked at again.
constexpr auto kTick = std::chrono::milliseconds(10);

bool equalFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// Port 0 lets the kernel choose. The caller owns the returned descriptor; -1 means failure, with
// nothing left open.
int ListenLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 64) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int LocalPort(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return 0;
  return ntohs(addr.sin_port);
}

std::optional<std::string> Request::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalFold(key, name))
      return value;
  }
  return std::nullopt;
}

struct TestServer::State {
  std::unique_ptr<httplib::Server> server;
  std::string scheme;
  int port = 0;
  std::thread thread;

  // Guards the stop flag, the handlers and the requests below. `changed` is notified both for a
  // stop and for a new request, so waits on it need a predicate.
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  bool stopping = false;
  std::map<std::string, Handler> routes;
  Handler other;
  std::vector<Request> requests;

  // Sleeps for `d` or until the server stops; false when it stops.
  bool sleep(std::chrono::milliseconds d) {
    std::unique_lock lock(mutex);
    if (d == kForever) {
      changed.wait(lock, [&] { return stopping; });
      return false;
    }
    return !changed.wait_for(lock, d, [&] { return stopping; });
  }

  void serve(const httplib::Request& in, httplib::Response& out) {
    Request r;
    r.method = in.method;
    r.target = in.target;
    for (const auto& [key, value] : in.headers)
      r.headers.emplace_back(key, value);
    r.body = in.body;
    Answer answer;
    Handler handler;
    {
      // The request is recorded before its handler or delay runs, so WaitForRequests can see it
      // while the client still waits. The handler is copied and called after the lock is released;
      // it may then call On or Requests without a deadlock.
      std::lock_guard lock(mutex);
      requests.push_back(r);
      changed.notify_all();
      auto route = routes.find(in.path);
      if (route != routes.end()) {
        handler = route->second;
      } else if (other) {
        handler = other;
      } else {
        answer.status = 404;
        answer.body = "no route";
      }
    }
    if (handler)
      answer = handler(r);

    if (answer.delay.count() > 0 && !sleep(answer.delay)) {
      out.status = 503;
      return;
    }
    out.status = answer.status;
    for (const auto& [key, value] : answer.headers)
      out.set_header(key, value);
    if (answer.trickle_bytes == 0 && !answer.stall_after) {
      out.set_content(answer.body, answer.content_type);
      return;
    }
    // httplib calls the provider after serve has returned, so the lambda shares ownership of the
    // body and keeps a copy of the answer's settings.
    auto body = std::make_shared<std::string>(std::move(answer.body));
    out.set_content_provider(
        body->size(), answer.content_type,
        [this, body, answer](size_t offset, size_t length, httplib::DataSink& sink) {
          // At the stall point the connection stays open and silent until the server stops;
          // returning false then aborts the reply.
          if (answer.stall_after && offset >= *answer.stall_after) {
            sleep(kForever);
            return false;
          }
          // A 10-byte body with trickle_bytes 4 and stall_after 6 sends 4 bytes at offset 0, then
          // min(6, 4, 2) = 2 at offset 4, and stalls at 6.
          size_t n = length;
          if (answer.trickle_bytes > 0)
            n = std::min(n, answer.trickle_bytes);
          if (answer.stall_after)
            n = std::min(n, *answer.stall_after - offset);
          if (answer.trickle_bytes > 0 && offset > 0 && !sleep(answer.trickle_every))
            return false;
          return sink.write(body->data() + offset, n);
        });
  }
};

TestServer::TestServer(const std::string& cert_file, const std::string& key_file)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  if (cert_file.empty()) {
    s.server = std::make_unique<httplib::Server>();
    s.scheme = "http";
  } else {
    s.server = std::make_unique<httplib::SSLServer>(cert_file.c_str(), key_file.c_str());
    s.scheme = "https";
  }
  if (!s.server->is_valid())
    return;
  // Short waits so that a silent or idle client cannot hold up the destructor for long.
  s.server->set_keep_alive_timeout(1);
  // Without it a TLS 1.3 answer waits some 40 ms behind the session tickets (Nagle against
  // delayed acknowledgement).
  s.server->set_tcp_nodelay(true);
  s.server->set_read_timeout(2, 0);
  s.server->set_write_timeout(2, 0);
  // State lives on the heap and the destructor joins the thread first, so this reference stays
  // valid.
  auto handler = [&s](const httplib::Request& in, httplib::Response& out) { s.serve(in, out); };
  // httplib gets one catch-all pattern; serve does the routing, so On can change routes while the
  // server runs.
  const std::string any = ".*";
  s.server->Get(any, handler)
      .Post(any, handler)
      .Put(any, handler)
      .Patch(any, handler)
      .Delete(any, handler)
      .Options(any, handler);
  s.port = s.server->bind_to_any_port("127.0.0.1");
  if (s.port <= 0) {
    s.port = 0;
    return;
  }
  s.thread = std::thread([&s] { s.server->listen_after_bind(); });
}

TestServer::TestServer() : TestServer(std::string(), std::string()) {}

TestServer::~TestServer() {
  {
    // Wakes handlers asleep in a delay or stall, which the join below would otherwise wait for.
    // The lock is dropped before the join because they need it to return.
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    state_->changed.notify_all();
  }
  if (state_->thread.joinable()) {
    // stop() only takes effect once the listener runs; wait for that first.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!state_->server->is_running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    state_->server->stop();
    state_->thread.join();
  }
}

std::string TestServer::Problem() const {
  return state_->port > 0 ? "" : "the server could not start (its certificate, or no port)";
}

int TestServer::Port() const {
  return state_->port;
}

std::string TestServer::URL(std::string_view target) const {
  std::string url = state_->scheme + "://127.0.0.1:" + std::to_string(state_->port);
  url += target;
  return url;
}

void TestServer::On(std::string path, Answer answer) {
  On(std::move(path), [answer = std::move(answer)](const Request&) { return answer; });
}

void TestServer::On(std::string path, Handler handler) {
  std::lock_guard lock(state_->mutex);
  state_->routes[std::move(path)] = std::move(handler);
}

void TestServer::OnOther(Handler handler) {
  std::lock_guard lock(state_->mutex);
  state_->other = std::move(handler);
}

std::vector<Request> TestServer::Requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

std::vector<std::string> TestServer::Bodies() const {
  std::vector<std::string> bodies;
  for (const Request& request : Requests())
    bodies.push_back(request.body);
  return bodies;
}

bool TestServer::WaitForRequests(std::size_t n, std::chrono::milliseconds limit) const {
  // `n` counts requests since the server started, not since this call; false means the limit
  // passed first.
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, limit, [&] { return state_->requests.size() >= n; });
}

bool RawConnection::waitFor(short events) {
  // Any event counts, also a hang-up or error, which the caller's recv or send then reports. False
  // means stopping or a failed poll.
  while (!stopping_) {
    pollfd p{fd_, events, 0};
    int rc = poll(&p, 1, static_cast<int>(kTick.count()));
    if (rc > 0)
      return true;
    if (rc < 0 && errno != EINTR)
      return false;
  }
  return false;
}

std::string RawConnection::ReadHead() {
  constexpr std::size_t kMaxHead = 1 << 20;
  while (pending_.find("\r\n\r\n") == std::string::npos && pending_.size() < kMaxHead) {
    if (!waitFor(POLLIN))
      return std::string();
    char buf[4096];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0)
      return std::string();
    pending_.append(buf, static_cast<std::size_t>(n));
  }
  std::size_t end = pending_.find("\r\n\r\n");
  // The head includes its blank line, and what follows stays in pending_ for Read: from "GET /
  // HTTP/1.1\r\n\r\nabc" 18 bytes are returned and "abc" stays. Without a blank line, the head is
  // the whole of pending_.
  end = end == std::string::npos ? pending_.size() : end + 4;
  std::string head = pending_.substr(0, end);
  pending_.erase(0, end);
  return head;
}

std::string RawConnection::Read(std::size_t n) {
  while (pending_.size() < n) {
    if (!waitFor(POLLIN))
      break;
    char buf[16384];
    // Asks for no more than is missing: with n 10 and 3 bytes pending, at most 7. The result is
    // shorter than n when the peer closes or the server stops.
    ssize_t got = recv(fd_, buf, std::min(sizeof buf, n - pending_.size()), 0);
    if (got <= 0)
      break;
    pending_.append(buf, static_cast<std::size_t>(got));
  }
  std::string out = pending_.substr(0, std::min(n, pending_.size()));
  pending_.erase(0, out.size());
  return out;
}

bool RawConnection::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (!waitFor(POLLOUT))
      return false;
    // MSG_NOSIGNAL makes a vanished peer an error return instead of a SIGPIPE that could end the
    // process.
    ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void RawConnection::WaitForClose() {
  char buf[4096];
  while (waitFor(POLLIN)) {
    if (recv(fd_, buf, sizeof buf, 0) <= 0)
      return;
  }
}

void RawConnection::Reset() {
  linger l{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  shutdown(fd_, SHUT_RDWR);
}

LoopbackListener::LoopbackListener(Serve serve) : serve_(std::move(serve)) {
  fd_ = ListenLoopback(0);
  port_ = fd_ >= 0 ? LocalPort(fd_) : 0;
  if (port_ != 0)
    acceptor_ = std::thread([this] { acceptLoop(); });
}

LoopbackListener::~LoopbackListener() {
  // The accept thread polls fd_, so it must be joined before the descriptor is closed.
  Stop();
  if (fd_ >= 0)
    close(fd_);
}

void LoopbackListener::Stop() {
  stopping_ = true;
  // With the acceptor joined first, no connection thread can be added during the loop below. A
  // running serve_ must return by itself for this to finish; joinable() lets Stop be called again
  // by the destructor.
  if (acceptor_.joinable())
    acceptor_.join();
  std::lock_guard lock(mutex_);
  for (std::thread& t : connections_) {
    if (t.joinable())
      t.join();
  }
}

void LoopbackListener::acceptLoop() {
  while (!stopping_) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(kTick.count())) <= 0)
      continue;
    const int conn = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0)
      continue;
    ++accepted_;
    std::lock_guard lock(mutex_);
    // serve_ takes over `conn` and has to close it, as RawServer does. Finished threads stay in
    // the list until Stop joins them.
    connections_.emplace_back([this, conn] { serve_(conn); });
  }
}

struct RawServer::State {
  Script script;
  std::atomic<bool> stopping{false};
  // Last: it stops first, while the script is still there.
  std::unique_ptr<LoopbackListener> listener;
};

RawServer::RawServer(Script script) : state_(std::make_unique<State>()) {
  state_->script = std::move(script);
  state_->listener = std::make_unique<LoopbackListener>([s = state_.get()](int conn) {
    RawConnection c(conn, s->stopping);
    s->script(c);
    close(conn);
  });
}

RawServer::~RawServer() {
  // Scripts blocked in a RawConnection see this flag and return; Stop would otherwise wait on
  // them.
  state_->stopping = true;
  state_->listener->Stop();
}

std::string RawServer::Problem() const {
  return state_->listener->Port() > 0 ? "" : "cannot listen on 127.0.0.1";
}

int RawServer::Port() const {
  return state_->listener->Port();
}

std::string RawServer::URL(std::string_view target) const {
  std::string url = "http://127.0.0.1:" + std::to_string(state_->listener->Port());
  url += target;
  return url;
}

int RawServer::Connections() const {
  return state_->listener->Accepted();
}

bool AcceptsOnLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // This is a real connection, so a LoopbackListener on the port accepts and counts it.
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

int FreePort() {
  int fd = ListenLoopback(0);
  if (fd < 0)
    return 0;
  int port = LocalPort(fd);
  // Nothing holds the port from here on; another process can take it before the caller binds it.
  close(fd);
  return port;
}

int RefusedPort() {
  // Without SO_REUSEADDR, and never closed: nothing else may bind the port meanwhile.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose. The socket is bound but never listens, so connections to it are
  // refused.
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return 0;
  }
  return LocalPort(fd);
}

}  // namespace support
