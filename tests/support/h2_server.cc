#include "support/h2_server.h"

#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "support/test_server.h"

namespace support {
namespace {

// The frame types and flags of RFC 9113 that this server uses.
constexpr std::uint8_t kData = 0x0;
constexpr std::uint8_t kHeaders = 0x1;
constexpr std::uint8_t kSettings = 0x4;
constexpr std::uint8_t kGoAway = 0x7;
constexpr std::uint8_t kEndStream = 0x1;
constexpr std::uint8_t kAck = 0x1;
constexpr std::uint8_t kEndHeaders = 0x4;
constexpr std::string_view kPreface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";

std::string frame(std::uint8_t type, std::uint8_t flags, std::uint32_t stream,
                  std::string_view payload) {
  std::string f;
  const std::size_t n = payload.size();
  f += static_cast<char>(n >> 16 & 0xFF);
  f += static_cast<char>(n >> 8 & 0xFF);
  f += static_cast<char>(n & 0xFF);
  f += static_cast<char>(type);
  f += static_cast<char>(flags);
  for (int shift = 24; shift >= 0; shift -= 8)
    f += static_cast<char>(stream >> shift & 0xFF);
  f.append(payload);
  return f;
}

// One TLS connection, read and written whole or not at all.
class tlsConnection {
 public:
  tlsConnection(SSL_CTX* ctx, int fd, const std::atomic<bool>& stopping)
      : ssl_(SSL_new(ctx)), fd_(fd), stopping_(stopping) {
    if (ssl_ != nullptr)
      SSL_set_fd(ssl_, fd);
  }
  ~tlsConnection() {
    if (ssl_ != nullptr) {
      SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
  }
  tlsConnection(const tlsConnection&) = delete;
  tlsConnection& operator=(const tlsConnection&) = delete;

  bool handshake() { return ssl_ != nullptr && SSL_accept(ssl_) == 1; }

  bool read(std::string& into, std::size_t n) {
    into.clear();
    while (into.size() < n) {
      if (SSL_pending(ssl_) == 0 && !wait())
        return false;
      char buffer[16384];
      const int want = static_cast<int>(std::min(sizeof buffer, n - into.size()));
      const int got = SSL_read(ssl_, buffer, want);
      if (got <= 0)
        return false;
      into.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }

  bool write(std::string_view bytes) {
    return SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) ==
           static_cast<int>(bytes.size());
  }

 private:
  // Waits for bytes until the server stops.
  bool wait() {
    while (!stopping_) {
      pollfd p{fd_, POLLIN, 0};
      const int rc = poll(&p, 1, 10);
      if (rc > 0)
        return true;
      if (rc < 0)
        return false;
    }
    return false;
  }

  SSL* ssl_;
  int fd_;
  const std::atomic<bool>& stopping_;
};

int selectH2(SSL*, const unsigned char** out, unsigned char* out_len, const unsigned char* in,
             unsigned int in_len, void*) {
  static const unsigned char kH2[] = {2, 'h', '2'};
  unsigned char* chosen = nullptr;
  if (SSL_select_next_proto(&chosen, out_len, kH2, sizeof kH2, in, in_len) !=
      OPENSSL_NPN_NEGOTIATED)
    return SSL_TLSEXT_ERR_ALERT_FATAL;
  *out = chosen;
  return SSL_TLSEXT_ERR_OK;
}

}  // namespace

struct H2Server::State {
  SSL_CTX* ctx = nullptr;
  int fd = -1;
  int port = 0;
  std::string status;
  std::string body;
  std::atomic<bool> stopping{false};
  std::atomic<int> answered{0};
  std::thread acceptor;

  // The answer to stream `id`: HEADERS with the :status alone, as a literal without
  // indexing whose name is entry 8 of the HPACK static table, then the body.
  void answer(tlsConnection& c, std::uint32_t id) {
    std::string block;
    block += '\x08';
    block += static_cast<char>(status.size());
    block += status;
    // Counted first: the client may act on the answer before the write returns here.
    ++answered;
    c.write(frame(kHeaders, kEndHeaders, id, block) + frame(kData, kEndStream, id, body));
  }

  void serve(tlsConnection& c) {
    std::string bytes;
    if (!c.handshake() || !c.read(bytes, kPreface.size()) || bytes != kPreface)
      return;
    c.write(frame(kSettings, 0, 0, ""));
    std::string head;
    while (c.read(head, 9)) {
      const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(head[i]); };
      const std::size_t length = std::size_t{at(0)} << 16 | std::size_t{at(1)} << 8 | at(2);
      const std::uint8_t type = at(3);
      const std::uint8_t flags = at(4);
      const std::uint32_t id = (std::uint32_t{at(5)} & 0x7F) << 24 | std::uint32_t{at(6)} << 16 |
                               std::uint32_t{at(7)} << 8 | at(8);
      std::string payload;
      if (!c.read(payload, length))
        return;
      if (type == kSettings && (flags & kAck) == 0)
        c.write(frame(kSettings, kAck, 0, ""));
      else if ((type == kHeaders || type == kData) && (flags & kEndStream) != 0)
        answer(c, id);
      else if (type == kGoAway)
        return;
    }
  }

  void acceptLoop() {
    while (!stopping) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0)
        continue;
      const int conn = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (conn < 0)
        continue;
      // A client that stalls inside a TLS record holds the server for this long at most.
      const timeval bound{5, 0};
      setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
      setsockopt(conn, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
      {
        tlsConnection c(ctx, conn, stopping);
        serve(c);
      }
      close(conn);
    }
  }
};

H2Server::H2Server(const std::string& cert_file, const std::string& key_file, std::string status,
                   std::string body)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.status = std::move(status);
  s.body = std::move(body);
  s.ctx = SSL_CTX_new(TLS_server_method());
  if (s.ctx == nullptr || SSL_CTX_use_certificate_chain_file(s.ctx, cert_file.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(s.ctx, key_file.c_str(), SSL_FILETYPE_PEM) != 1)
    return;
  SSL_CTX_set_alpn_select_cb(s.ctx, selectH2, nullptr);
  s.fd = ListenLoopback(0);
  s.port = s.fd >= 0 ? LocalPort(s.fd) : 0;
  if (s.port == 0)
    return;
  s.acceptor = std::thread([&s] { s.acceptLoop(); });
}

H2Server::~H2Server() {
  state_->stopping = true;
  if (state_->acceptor.joinable())
    state_->acceptor.join();
  if (state_->fd >= 0)
    close(state_->fd);
  SSL_CTX_free(state_->ctx);
}

bool H2Server::Running() const {
  return state_->acceptor.joinable();
}

int H2Server::Port() const {
  return state_->port;
}

std::string H2Server::URL(std::string_view target) const {
  return "https://127.0.0.1:" + std::to_string(state_->port) + std::string(target);
}

int H2Server::Answered() const {
  return state_->answered;
}

}  // namespace support
