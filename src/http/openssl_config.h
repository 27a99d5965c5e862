// Which OpenSSL configuration file the client reads, and reading it before libcurl starts.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace http {

// The configuration file to read: nullopt leaves the choice to OpenSSL, which reads
// OPENSSL_CONF when it is set (`confSet`). Otherwise the first of OpenSSL's own default
// (`builtIn`) and `candidates` that `exists`; nullopt when none does.
std::optional<std::string> chooseOpenSSLConfig(
    bool confSet, const std::string& builtIn, const std::vector<std::string>& candidates,
    const std::function<bool(const std::string&)>& exists);

// Where the common distributions keep the file, in this order: /usr/lib/ssl/openssl.cnf
// (Debian, Ubuntu), /etc/pki/tls/openssl.cnf (Fedora, RHEL), /etc/ssl/openssl.cnf (Alpine,
// Arch, openSUSE).
std::vector<std::string> systemOpenSSLConfigs();

// Reads the chosen file and applies it to OpenSSL. A section that fails, such as one that
// asks for a module that cannot be loaded, is skipped and the others still apply. False
// when OpenSSL could not be started at all.
bool loadOpenSSLConfig();

}  // namespace http
