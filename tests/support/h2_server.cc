/*
 * Runs an HTTPS server on the loopback interface that speaks only HTTP/2 and answers requests from
 * a script of replies. The listener hands each accepted socket to a connection, which does the TLS
 * handshake and then alternates between writing what nghttp2 has queued and feeding it what the
 * client sent. nghttp2's callbacks gather each request, and complete() picks its reply once the
 * request has ended. Connections share one state, which the test reads through H2Server while they
 * run.
 */
#include "support/h2_server.h"

#include <netinet/in.h>
#include <nghttp2/nghttp2.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

#include "support/test_server.h"
#include "support/tls_context.h"

namespace support {
namespace {

// The list is in ALPN form, each name after its length byte. It is static because the chosen
// pointer may point into it after the return. A client that offers protocols without h2 gets a
// fatal alert, so there is no falling back to HTTP/1.1.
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

// What the connections of one server share.
struct shared {
  SSL_CTX* ctx = nullptr;
  // Must never be empty: complete() indexes it with size() - 1.
  std::vector<H2Reply> replies = {H2Reply::kAnswer};
  std::string status;
  std::string body;
  std::atomic<bool> stopping{false};
  std::atomic<int> answered{0};
  // Guards requests, which connections append to while the test may be reading. The status, body
  // and replies need no lock, as they are set before the listener exists and only read afterwards.
  mutable std::mutex mutex;
  std::vector<H2Request> requests;
};

// One HTTP/2 connection over TLS, served on a thread of its own.
class connection {
 public:
  connection(shared& server, int fd) : server_(server), fd_(fd) {}
  // Owns the socket: SSL_set_fd leaves closing it to the caller, so it is closed here, after the
  // TLS object that uses it is freed.
  ~connection() {
    if (session_ != nullptr)
      nghttp2_session_del(session_);
    if (ssl_ != nullptr)
      SSL_free(ssl_);
    close(fd_);
  }
  connection(const connection&) = delete;
  connection& operator=(const connection&) = delete;

  void serve() {
    // A write to a client that has gone raises SIGPIPE in the writing thread: held back
    // here, it dies with the thread instead of ending the test.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    ssl_ = SSL_new(server_.ctx);
    if (ssl_ == nullptr || SSL_set_fd(ssl_, fd_) != 1 || SSL_accept(ssl_) != 1 || !start())
      return;
    while (!server_.stopping) {
      if (!flush())
        return;
      // Checked after the flush, so that the GOAWAY has been written before the connection is
      // drained.
      if (goneAway_) {
        drain();
        return;
      }
      if (nghttp2_session_want_read(session_) == 0 && nghttp2_session_want_write(session_) == 0)
        break;
      // Bytes that OpenSSL has already decrypted do not show up in poll, so they are asked for
      // first; otherwise the loop could wait for data it already holds. The wait of 10 ms lets it
      // notice stopping soon.
      if (SSL_pending(ssl_) == 0 && !readable(10))
        continue;
      unsigned char buffer[16384];
      const int got = SSL_read(ssl_, buffer, sizeof buffer);
      // The callbacks run inside this call, complete() among them. They only queue frames, which
      // the flush of the next round writes.
      if (got <= 0 || nghttp2_session_mem_recv(session_, buffer, static_cast<std::size_t>(got)) < 0)
        return;
    }
    SSL_shutdown(ssl_);
  }

 private:
  // A request being gathered, and how much of the response body has gone out on its stream.
  struct stream {
    H2Request request;
    std::size_t sent = 0;
  };

  bool start() {
    nghttp2_session_callbacks* callbacks = nullptr;
    if (nghttp2_session_callbacks_new(&callbacks) != 0)
      return false;
    nghttp2_session_callbacks_set_on_begin_headers_callback(callbacks, onBeginHeaders);
    nghttp2_session_callbacks_set_on_header_callback(callbacks, onHeader);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, onData);
    nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, onFrame);
    // The session copies the callbacks, so they can be deleted right after. The SETTINGS frame
    // queued below has to be the first the server sends.
    const int rc = nghttp2_session_server_new(&session_, callbacks, this);
    nghttp2_session_callbacks_del(callbacks);
    return rc == 0 && nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, nullptr, 0) == 0;
  }

  bool readable(int millis) {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, millis) > 0;
  }

  // Writes out everything the session has queued.
  bool flush() {
    for (;;) {
      const std::uint8_t* data = nullptr;
      const ssize_t n = nghttp2_session_mem_send(session_, &data);
      if (n < 0)
        return false;
      if (n == 0)
        return true;
      // Without partial writes enabled, SSL_write reports success only when all n bytes are
      // written, so any other result ends the connection.
      if (SSL_write(ssl_, data, static_cast<int>(n)) != static_cast<int>(n))
        return false;
    }
  }

  // After GOAWAY: the TLS session is closed and what the client still sends is read until it
  // closes too, so that no unread byte turns the close into a reset the client would see
  // before the GOAWAY.
  void drain() {
    SSL_shutdown(ssl_);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!server_.stopping && std::chrono::steady_clock::now() < until) {
      if (SSL_pending(ssl_) == 0 && !readable(10))
        continue;
      unsigned char buffer[16384];
      if (SSL_read(ssl_, buffer, sizeof buffer) <= 0)
        return;
    }
  }

  // The whole request has arrived on stream `id`.
  void complete(std::int32_t id) {
    stream& s = streams_[id];
    H2Reply reply = H2Reply::kAnswer;
    {
      std::lock_guard<std::mutex> lock(server_.mutex);
      // The number of requests recorded so far, over all connections, is the index of this one, so
      // it is read before the push. The last reply repeats: with two replies, requests 0, 1 and 2
      // get min(0, 1) = 0, min(1, 1) = 1 and min(2, 1) = 1.
      reply = server_.replies[std::min(server_.requests.size(), server_.replies.size() - 1)];
      server_.requests.push_back(s.request);
    }
    switch (reply) {
      case H2Reply::kRefusedStream:
        // Resets this stream alone; the connection goes on. The code tells the client that the
        // request was not processed and may be sent again.
        nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, id, NGHTTP2_REFUSED_STREAM);
        return;
      case H2Reply::kGoAway:
        // A last stream id of 0 says that no request was processed, this one included, so the
        // client may repeat it elsewhere.
        nghttp2_submit_goaway(session_, NGHTTP2_FLAG_NONE, 0, NGHTTP2_NO_ERROR, nullptr, 0);
        goneAway_ = true;
        return;
      case H2Reply::kGoAwayAfter:
        // Naming this stream as the last one says it may have been processed, so the client cannot
        // take a repeat to be harmless.
        nghttp2_submit_goaway(session_, NGHTTP2_FLAG_NONE, id, NGHTTP2_INTERNAL_ERROR, nullptr, 0);
        goneAway_ = true;
        return;
      case H2Reply::kRedirect: {
        ++server_.answered;
        nghttp2_nv headers[] = {
            {name(":status"), name("307"), 7, 3, NGHTTP2_NV_FLAG_NONE},
            {name("location"), name("/next"), 8, 5, NGHTTP2_NV_FLAG_NONE},
        };
        // Without a data provider the response ends with its headers. nghttp2 copies names and
        // values under NGHTTP2_NV_FLAG_NONE, so the local array may go out of scope.
        nghttp2_submit_response(session_, id, headers, 2, nullptr);
        return;
      }
      case H2Reply::kAnswer:
        break;
    }
    const std::string& status = server_.status;
    nghttp2_nv header{reinterpret_cast<std::uint8_t*>(const_cast<char*>(":status")),
                      reinterpret_cast<std::uint8_t*>(const_cast<char*>(status.data())), 7,
                      status.size(), NGHTTP2_NV_FLAG_NONE};
    nghttp2_data_provider body{};
    // readBody uses this pointer in later flushes. It stays valid because a std::map does not move
    // its elements when others are added.
    body.source.ptr = &s;
    body.read_callback = readBody;
    // Counted first: the client may act on the answer before it is written out here.
    ++server_.answered;
    nghttp2_submit_response(session_, id, &header, 1, &body);
  }

  static std::uint8_t* name(const char* literal) {
    return reinterpret_cast<std::uint8_t*>(const_cast<char*>(literal));
  }

  static connection& of(void* user) { return *static_cast<connection*>(user); }

  static int onBeginHeaders(nghttp2_session*, const nghttp2_frame* frame, void* user) {
    // Only the headers that open a request start a fresh entry; trailers must not wipe the body
    // gathered before them.
    if (frame->hd.type == NGHTTP2_HEADERS && frame->headers.cat == NGHTTP2_HCAT_REQUEST)
      of(user).streams_[frame->hd.stream_id] = stream{};
    return 0;
  }

  static int onHeader(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name,
                      std::size_t name_length, const std::uint8_t* value, std::size_t value_length,
                      std::uint8_t, void* user) {
    const std::string_view n(reinterpret_cast<const char*>(name), name_length);
    const std::string v(reinterpret_cast<const char*>(value), value_length);
    H2Request& r = of(user).streams_[frame->hd.stream_id].request;
    if (n == ":method")
      r.method = v;
    else if (n == ":path")
      r.path = v;
    return 0;
  }

  static int onData(nghttp2_session*, std::uint8_t, std::int32_t id, const std::uint8_t* data,
                    std::size_t length, void* user) {
    of(user).streams_[id].request.body.append(reinterpret_cast<const char*>(data), length);
    return 0;
  }

  static int onFrame(nghttp2_session*, const nghttp2_frame* frame, void* user) {
    const bool request = frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA;
    // A request without a body ends with its HEADERS frame, one with a body usually with a DATA
    // frame, so the flag is looked for on both.
    if (request && (frame->hd.flags & NGHTTP2_FLAG_END_STREAM) != 0)
      of(user).complete(frame->hd.stream_id);
    return 0;
  }

  // Called again until it sets the EOF flag. With 20000 bytes and a length of 16384, the first
  // call copies 16384 and the second the remaining 3616 and sets it. An empty body sets it at once
  // with 0 bytes.
  static ssize_t readBody(nghttp2_session*, std::int32_t, std::uint8_t* buffer, std::size_t length,
                          std::uint32_t* flags, nghttp2_data_source* source, void* user) {
    stream& s = *static_cast<stream*>(source->ptr);
    const std::string& body = of(user).server_.body;
    const std::size_t n = std::min(length, body.size() - s.sent);
    std::copy_n(body.data() + s.sent, n, buffer);
    s.sent += n;
    if (s.sent == body.size())
      *flags |= NGHTTP2_DATA_FLAG_EOF;
    return static_cast<ssize_t>(n);
  }

  shared& server_;
  int fd_;
  SSL* ssl_ = nullptr;
  nghttp2_session* session_ = nullptr;
  std::map<std::int32_t, stream> streams_;
  // Set by complete() inside a callback, where the connection cannot be closed yet; serve() acts
  // on it after the next flush.
  bool goneAway_ = false;
};

}  // namespace

struct H2Server::State : shared {
  std::unique_ptr<LoopbackListener> listener;

  void start(const std::string& cert_file, const std::string& key_file);
  // 0 stands for a server that did not start; Problem() relies on it.
  int port() const { return listener ? listener->Port() : 0; }
};

// Each connection apart: a client that opens a second one need not wait for the first.
void H2Server::State::start(const std::string& cert_file, const std::string& key_file) {
  ctx = ServerTlsContext(cert_file, key_file);
  if (ctx == nullptr)
    return;
  SSL_CTX_set_alpn_select_cb(ctx, selectH2, nullptr);
  listener = std::make_unique<LoopbackListener>([this](int conn) {
    // A client that stalls inside a TLS record holds its connection for this long at most.
    const timeval bound{5, 0};
    setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    setsockopt(conn, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    connection(*this, conn).serve();
  });
}

H2Server::H2Server(const std::string& cert_file, const std::string& key_file, std::string status,
                   std::string body)
    : state_(std::make_unique<State>()) {
  // Set before start(), since a client may connect as soon as the listener exists.
  state_->status = std::move(status);
  state_->body = std::move(body);
  state_->start(cert_file, key_file);
}

H2Server::H2Server(const std::string& cert_file, const std::string& key_file, H2Reply reply)
    : H2Server(cert_file, key_file, std::vector<H2Reply>{reply}) {}

H2Server::H2Server(const std::string& cert_file, const std::string& key_file,
                   std::vector<H2Reply> replies)
    : state_(std::make_unique<State>()) {
  // An empty list leaves the default single kAnswer in place.
  if (!replies.empty())
    state_->replies = std::move(replies);
  state_->start(cert_file, key_file);
}

H2Server::~H2Server() {
  // The order matters: the flag makes the serving loops return, the listener whose handler uses
  // this state goes next, and the context that connections make their TLS objects from goes last.
  state_->stopping = true;
  state_->listener.reset();
  SSL_CTX_free(state_->ctx);
}

std::string H2Server::Problem() const {
  return state_->port() != 0 ? ""
                             : "the HTTP/2 server could not start (its certificate, or "
                               "no port)";
}

int H2Server::Port() const {
  return state_->port();
}

std::string H2Server::URL(std::string_view target) const {
  return "https://127.0.0.1:" + std::to_string(state_->port()) + std::string(target);
}

// Counts normal answers and redirects, not refused streams or GOAWAYs.
int H2Server::Answered() const {
  return state_->answered;
}

// Returns a copy made under the lock, so the caller can look through it while connections add
// more.
std::vector<H2Request> H2Server::Requests() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->requests;
}

}  // namespace support
