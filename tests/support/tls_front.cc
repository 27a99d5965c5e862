/*
 * Ends TLS on a loopback port and passes the decrypted bytes to and from a plain TCP backend on
 * the same machine. LoopbackListener runs State::serve for each client on its own thread; serve
 * does the handshake, connects to the backend and leaves the copying to relay, which lasts until
 * either side closes or fails or the stop flag is raised.
 */
#include "support/tls_front.h"

#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "support/test_server.h"
#include "support/tls_context.h"

namespace support {
namespace {

constexpr int kTickMillis = 20;

sockaddr_in loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  return addr;
}

// Reads and writes on a socket give up after this long, so that no thread waits forever on
// a peer that went quiet in the middle of a TLS record.
void boundWaits(int fd) {
  timeval limit{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

bool sendAll(int fd, const char* data, int size) {
  while (size > 0) {
    ssize_t n = send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
    if (n <= 0)
      return false;
    data += n;
    size -= static_cast<int>(n);
  }
  return true;
}

}  // namespace

struct TlsFront::State {
  std::string error;
  int port = 0;
  int backend = 0;
  SSL_CTX* context = nullptr;
  std::atomic<bool> stopping{false};
  std::unique_ptr<LoopbackListener> listener;

  void serve(int client) {
    boundWaits(client);
    SSL* tls = SSL_new(context);
    int server = -1;
    if (tls != nullptr && SSL_set_fd(tls, client) == 1 && SSL_accept(tls) == 1) {
      server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in addr = loopback(backend);
      if (server >= 0 && connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        boundWaits(server);
        relay(tls, client, server);
      }
      SSL_shutdown(tls);
    }
    // SSL_set_fd leaves the descriptor with the caller, so freeing the session does not close
    // `client`.
    SSL_free(tls);
    if (server >= 0)
      close(server);
    close(client);
  }

  void relay(SSL* tls, int client, int server) {
    char buffer[16384];
    while (!stopping) {
      // Bytes OpenSSL has already decrypted no longer show on the socket, so poll would not report
      // them; they are read first.
      if (SSL_pending(tls) == 0) {
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (poll(p, 2, kTickMillis) <= 0)
          continue;
        // Hang-up and error count as readable so that recv reports them and the relay ends.
        if ((p[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
          ssize_t n = recv(server, buffer, sizeof buffer, 0);
          if (n <= 0 || SSL_write(tls, buffer, static_cast<int>(n)) <= 0)
            return;
        }
        if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
          continue;
      }
      int n = SSL_read(tls, buffer, sizeof buffer);
      if (n <= 0) {
        // No complete data came, for example because the receive timeout passed. The connection is
        // still usable, so go round and check the stop flag.
        if (SSL_get_error(tls, n) == SSL_ERROR_WANT_READ)
          continue;
        return;
      }
      if (!sendAll(server, buffer, n))
        return;
    }
  }
};

TlsFront::TlsFront(const std::string& cert_file, const std::string& key_file, int backend_port,
                   int max_version)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.backend = backend_port;
  s.context = ServerTlsContext(cert_file, key_file, max_version);
  // Without a context no listener is made, so the port stays 0.
  if (s.context == nullptr) {
    s.error = "cannot load the certificate and key";
    return;
  }
  s.listener = std::make_unique<LoopbackListener>([&s](int fd) { s.serve(fd); });
  s.port = s.listener->Port();
  if (s.port == 0)
    s.error = "cannot listen on 127.0.0.1";
}

TlsFront::~TlsFront() {
  State& s = *state_;
  // The flag ends the relay loops and reset() then waits for their threads. Only after that can
  // the context go, since a thread just started may still call SSL_new on it.
  s.stopping = true;
  s.listener.reset();
  SSL_CTX_free(s.context);
}

const std::string& TlsFront::Problem() const {
  return state_->error;
}

int TlsFront::Port() const {
  return state_->port;
}

std::string TlsFront::URL() const {
  return "https://127.0.0.1:" + std::to_string(state_->port);
}

}  // namespace support
