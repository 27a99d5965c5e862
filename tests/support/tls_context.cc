/*
 * Builds an OpenSSL server context, giving up at the first step that fails.
 */
#include "support/tls_context.h"

namespace support {

SSL_CTX* ServerTlsContext(const std::string& cert_file, const std::string& key_file,
                          int max_version) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (context == nullptr ||
      (max_version != 0 && SSL_CTX_set_max_proto_version(context, max_version) != 1) ||
      SSL_CTX_use_certificate_chain_file(context, cert_file.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
    // This also covers a failed SSL_CTX_new, because SSL_CTX_free does nothing for nullptr.
    SSL_CTX_free(context);
    return nullptr;
  }
  return context;
}

}  // namespace support
