#include "http/openssl_config.h"

#include <openssl/bio.h>
#include <openssl/conf.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "http/bounded_read.h"
#include "io/environment.h"

namespace http {
namespace {

// A file that can be read as a configuration: a regular file, or a pipe, which is read
// within the time limit.
bool isFileToRead(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode));
}

}  // namespace

std::optional<std::string> chooseOpenSSLConfig(
    bool confSet, const std::string& builtIn, const std::vector<std::string>& candidates,
    const std::function<bool(const std::string&)>& exists) {
  if (confSet)
    return std::nullopt;
  if (!builtIn.empty() && exists(builtIn))
    return builtIn;
  for (const std::string& candidate : candidates) {
    if (exists(candidate))
      return candidate;
  }
  return std::nullopt;
}

std::vector<std::string> systemOpenSSLConfigs() {
  return {"/usr/lib/ssl/openssl.cnf", "/etc/pki/tls/openssl.cnf", "/etc/ssl/openssl.cnf"};
}

namespace {

// What applying the configuration came to, shared with the thread that applies it.
struct applying {
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  std::string text;
};

// The configuration in `text` applied as OpenSSL applies its file when it starts
// (CONF_modules_load_file_ex, with the flags libcurl would ask for), from memory instead of
// from the file: OpenSSL would open the file itself, and that could block.
void apply(const std::string& text) {
  const std::size_t size = std::min<std::size_t>(text.size(), INT_MAX);
  BIO* in = BIO_new_mem_buf(text.data(), static_cast<int>(size));
  CONF* conf = in != nullptr ? NCONF_new_ex(nullptr, nullptr) : nullptr;
  ERR_set_mark();
  long line = 0;
  // A file that does not parse is passed over, as OpenSSL passes it over.
  if (conf != nullptr && NCONF_load_bio(conf, in, &line) > 0)
    CONF_modules_load(conf, nullptr,
                      CONF_MFLAGS_DEFAULT_SECTION | CONF_MFLAGS_IGNORE_MISSING_FILE |
                          CONF_MFLAGS_IGNORE_RETURN_CODES | CONF_MFLAGS_IGNORE_ERRORS);
  ERR_pop_to_mark();
  NCONF_free(conf);
  BIO_free(in);
}

error::Status load(std::chrono::steady_clock::time_point deadline) {
  std::optional<std::string> file;
  std::string what = "OPENSSL_CONF";
  if (io::ProcessEnvIsSet("OPENSSL_CONF")) {
    file = io::ProcessEnv("OPENSSL_CONF");
  } else {
    // OpenSSL's own default is the file in the folder it was built for; a statically
    // linked OpenSSL carries the folder of the distribution it was built on, which another
    // distribution may not have.
    const std::string builtIn = std::string(X509_get_default_cert_area()) + "/openssl.cnf";
    file = chooseOpenSSLConfig(false, builtIn, systemOpenSSLConfigs(), isFileToRead);
    what = "the TLS configuration";
  }
  if (!file)
    return error::Status::Ok();
  bool missing = false;
  error::Expected<boundedFile> opened = boundedFile::open(*file, what, &missing);
  if (!opened.ok())
    return missing ? error::Status::Ok() : error::Status(opened.failure());
  if (error::Status failed = opened.value().readBy(deadline); !failed.ok())
    return failed;
  // What the file includes, and the modules it loads, OpenSSL opens itself, and may wait on
  // for ever (a pipe in their place). It applies the configuration on a thread of its own
  // so that this one can stop waiting at the time limit; a thread left waiting then ends
  // with the process, which does nothing more with OpenSSL.
  auto state = std::make_shared<applying>();
  state->text = opened.value().takeText();
  try {
    std::thread([state] {
      apply(state->text);
      // What OpenSSL keeps for this thread (its error queue) goes before the thread is
      // seen to be done, so that none of it is left behind however soon the run ends.
      OPENSSL_thread_stop();
      const std::lock_guard<std::mutex> held(state->lock);
      state->finished = true;
      state->done.notify_one();
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had (a limit on processes): applied here, as OpenSSL would.
    apply(state->text);
    return error::Status::Ok();
  }
  std::unique_lock<std::mutex> held(state->lock);
  if (!state->done.wait_until(held, deadline, [&] { return state->finished; }))
    return opened.value().ranOut("applying");
  return error::Status::Ok();
}

}  // namespace

error::Status loadOpenSSLConfig(std::chrono::steady_clock::time_point deadline) {
  static std::optional<error::Status> loaded;
  if (!loaded)
    loaded = load(deadline);
  return *loaded;
}

}  // namespace http
