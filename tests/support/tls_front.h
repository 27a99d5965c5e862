// A TLS front for a plain TCP service on 127.0.0.1, the way an https proxy's front ends
// TLS: with tinyproxy behind it, it makes an https proxy for tests.
#pragma once

#include <memory>
#include <string>

namespace support {

class TlsFront {
 public:
  // Listens on a free port of 127.0.0.1 with the given PEM certificate chain and key; the
  // bytes of each connection, once its TLS handshake is done, go to and come from
  // `backend_port` on 127.0.0.1 in the clear. Each connection is served by a thread of its
  // own. A `max_version` other than 0 (TLS1_2_VERSION, say) is the highest protocol
  // version it speaks.
  TlsFront(const std::string& cert_file, const std::string& key_file, int backend_port,
           int max_version = 0);
  // Stops accepting, ends every connection and joins its threads, within a bounded time.
  ~TlsFront();
  TlsFront(const TlsFront&) = delete;
  TlsFront& operator=(const TlsFront&) = delete;

  // Empty when it listens; otherwise why it does not.
  const std::string& Problem() const;
  int Port() const;
  // "https://127.0.0.1:<port>".
  std::string URL() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace support
