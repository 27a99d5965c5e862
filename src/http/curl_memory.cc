#include "http/curl_memory.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <new>

#include "http/openssl_config.h"
#include "io/environment.h"

#ifdef HOOKCAST_CURL_USES_ARES
#include <ares.h>
#endif

namespace http {
namespace {

// Set from libcurl's threads too (the name resolver).
std::atomic<bool> ranOut{false};

template <typename T>
T* noted(T* p, bool wanted) {
  if (p == nullptr && wanted)
    ranOut.store(true, std::memory_order_relaxed);
  return p;
}

void* curlMalloc(size_t size) {
  return noted(malloc(size), size > 0);
}

void curlFree(void* p) {
  free(p);
}

void* curlRealloc(void* p, size_t size) {
  return noted(realloc(p, size), size > 0);
}

char* curlStrdup(const char* s) {
  return noted(strdup(s), true);
}

void* curlCalloc(size_t count, size_t size) {
  return noted(calloc(count, size), count > 0 && size > 0);
}

void* sslMalloc(size_t size, const char*, int) {
  return noted(malloc(size), size > 0);
}

void* sslRealloc(void* p, size_t size, const char*, int) {
  return noted(realloc(p, size), size > 0);
}

void sslFree(void* p, const char*, int) {
  free(p);
}

// The C library reads /etc/localtime the first time it converts a time, as OpenSSL does to
// check a certificate's dates, and would wait for ever on a pipe there. Where it is not a
// regular file, the time zone becomes UTC, which is what the C library takes when the file
// cannot be read, without it being opened again.
void keepTimeZoneFromBlocking() {
  if (io::ProcessEnvIsSet("TZ"))
    return;
  const int fd = ::open("/etc/localtime", O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0)
    return;
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  if (!regular)
    setenv("TZ", "UTC0", 1);
}

CURLcode start() {
  // libcurl opens the file named there when it starts; the variable is read by nothing else.
  unsetenv("SSLKEYLOGFILE");
  keepTimeZoneFromBlocking();
  // Refused once OpenSSL has allocated anything, which in this program it has not: where it
  // has (a test process), its allocations stay unwatched.
  CRYPTO_set_mem_functions(sslMalloc, sslRealloc, sslFree);
  // libcurl starts OpenSSL, which would read its configuration then, by its own defaults
  // and for a delivery over plain HTTP too: it is read only before the first TLS
  // connection (startTls).
  if (OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) != 1 && curlMemoryRanOut())
    return CURLE_OUT_OF_MEMORY;
#ifdef HOOKCAST_CURL_USES_ARES
  // This libcurl resolves names with c-ares, which starts its library once for all its
  // users: started here first, it keeps these functions when libcurl starts it again.
  if (ares_library_init_mem(ARES_LIB_INIT_ALL, curlMalloc, curlFree, curlRealloc) != ARES_SUCCESS)
    return curlMemoryRanOut() ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
#endif
  return curl_global_init_mem(CURL_GLOBAL_DEFAULT, curlMalloc, curlFree, curlRealloc, curlStrdup,
                              curlCalloc);
}

}  // namespace

CURLcode startCurl() {
  static const CURLcode started = start();
  return started;
}

error::Status startTls(std::chrono::steady_clock::time_point deadline) {
  error::Status failed = loadOpenSSLConfig(deadline);
  // A section the memory ran out in is not applied: an administrator's policy (the lowest
  // protocol version, say) would be missing without a word.
  if (curlMemoryRanOut())
    throw std::bad_alloc();
  return failed;
}

bool curlMemoryRanOut() {
  return ranOut.load(std::memory_order_relaxed);
}

}  // namespace http
