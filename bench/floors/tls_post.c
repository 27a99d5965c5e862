/* The floor of an HTTPS delivery on OpenSSL alone, linked statically as the portable build
 * is: OpenSSL's configuration read as hookcast reads it (the same file, the same flags),
 * the peer verified against the same hashed certificate directories, one request written
 * and the answer's status line read. See request.h. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/conf.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/time.h>

#include "request.h"

static int start_openssl(void) {
  char file[4096];
  snprintf(file, sizeof file, "%s/openssl.cnf", X509_get_default_cert_area());
  OPENSSL_INIT_SETTINGS* settings = OPENSSL_INIT_new();
  if (settings == NULL)
    return 0;
  if (getenv("OPENSSL_CONF") == NULL)
    OPENSSL_INIT_set_config_filename(settings, file);
  OPENSSL_INIT_set_config_file_flags(
      settings, CONF_MFLAGS_DEFAULT_SECTION | CONF_MFLAGS_IGNORE_MISSING_FILE |
                    CONF_MFLAGS_IGNORE_RETURN_CODES | CONF_MFLAGS_IGNORE_ERRORS);
  int ok = OPENSSL_init_ssl(OPENSSL_INIT_LOAD_CONFIG, settings) == 1;
  OPENSSL_INIT_free(settings);
  return ok;
}

int main(int argc, char** argv) {
  struct url u;
  if (argc < 4 || !parse_url(argv[1], &u) || !u.tls) {
    fputs("usage: tls_post https://IPV4:PORT/PATH BODY CERT_DIRS\n", stderr);
    return 2;
  }
  size_t body_size = 0;
  char* body = read_body(argv[2], &body_size);
  struct sockaddr_in to = {.sin_family = AF_INET, .sin_port = htons(u.port)};
  if (body == NULL || inet_pton(AF_INET, u.host, &to.sin_addr) != 1) {
    fputs("cannot read the body, or the host is not an IPv4 address\n", stderr);
    return 1;
  }
  if (!start_openssl()) {
    fputs("cannot start OpenSSL\n", stderr);
    return 1;
  }
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (ctx == NULL || SSL_CTX_load_verify_locations(ctx, NULL, argv[3]) != 1) {
    ERR_print_errors_fp(stderr);
    return 1;
  }
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, NULL);
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  static const unsigned char alpn[] = "\x08http/1.1";
  SSL_CTX_set_alpn_protos(ctx, alpn, sizeof alpn - 1);

  int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct timeval limit = {.tv_sec = 10};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  if (fd < 0 || connect(fd, (struct sockaddr*)&to, sizeof to) != 0) {
    perror("tls_post");
    return 1;
  }
  SSL* ssl = SSL_new(ctx);
  if (ssl == NULL || SSL_set_fd(ssl, fd) != 1 ||
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), u.host) != 1 || SSL_connect(ssl) != 1) {
    ERR_print_errors_fp(stderr);
    return 1;
  }
  /* The head and the body in one record where they fit, as libcurl sends a small POST. */
  char head[1024];
  int head_size = format_head(head, sizeof head, &u, body_size);
  size_t size = (size_t)head_size + body_size;
  char* request = malloc(size);
  if (request == NULL)
    return 1;
  memcpy(request, head, (size_t)head_size);
  memcpy(request + head_size, body, body_size);
  size_t written = 0;
  if (SSL_write_ex(ssl, request, size, &written) != 1 || written != size) {
    ERR_print_errors_fp(stderr);
    return 1;
  }
  char answer[4096];
  size_t got = 0;
  int status = -1;
  while (status < 0 && got < sizeof answer) {
    size_t n = 0;
    if (SSL_read_ex(ssl, answer + got, sizeof answer - got, &n) != 1)
      break;
    got += n;
    status = answer_status(answer, got);
  }
  SSL_free(ssl);
  SSL_CTX_free(ctx);
  close(fd);
  free(request);
  free(body);
  return report(status);
}
