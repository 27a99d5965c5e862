// The TLS set-up of the test servers that speak TLS themselves (OpenSSL).
#pragma once

#include <openssl/ssl.h>

#include <string>

namespace support {

// A server context holding the certificate chain in `cert_file` and the key in
// `key_file`, offering TLS no newer than `max_version` (0 for any); nullptr when either
// cannot be loaded. The caller frees it with SSL_CTX_free.
SSL_CTX* ServerTlsContext(const std::string& cert_file, const std::string& key_file,
                          int max_version = 0);

}  // namespace support
