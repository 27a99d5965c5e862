#include "http/openssl_config.h"

#include <openssl/conf.h>
#include <openssl/crypto.h>
#include <openssl/x509.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <memory>

#include "io/environment.h"

namespace http {
namespace {

bool isRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

struct settingsFree {
  void operator()(OPENSSL_INIT_SETTINGS* s) const { OPENSSL_INIT_free(s); }
};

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

bool loadOpenSSLConfig() {
  // OpenSSL's own default is the file in the folder it was built for; a statically linked
  // OpenSSL carries the folder of the distribution it was built on, which another
  // distribution may not have.
  const std::string builtIn = std::string(X509_get_default_cert_area()) + "/openssl.cnf";
  const std::optional<std::string> file = chooseOpenSSLConfig(
      io::ProcessEnvIsSet("OPENSSL_CONF"), builtIn, systemOpenSSLConfigs(), isRegularFile);
  std::unique_ptr<OPENSSL_INIT_SETTINGS, settingsFree> settings(OPENSSL_INIT_new());
  if (!settings)
    return false;
  if (file && OPENSSL_INIT_set_config_filename(settings.get(), file->c_str()) != 1)
    return false;
  // What libcurl would ask for, and a failing section does not stop the ones after it.
  OPENSSL_INIT_set_config_file_flags(
      settings.get(), CONF_MFLAGS_DEFAULT_SECTION | CONF_MFLAGS_IGNORE_MISSING_FILE |
                          CONF_MFLAGS_IGNORE_RETURN_CODES | CONF_MFLAGS_IGNORE_ERRORS);
  return OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, settings.get()) == 1;
}

}  // namespace http
