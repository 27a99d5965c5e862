// Which OpenSSL configuration file the client reads, and reading it before the first TLS
// connection.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "error/error.h"

namespace http {

// The configuration file to read when OPENSSL_CONF is not set (`confSet`; then nullopt,
// and the file is the one it names): the first of OpenSSL's own default (`builtIn`) and
// `candidates` that `exists`; nullopt when none does.
std::optional<std::string> chooseOpenSSLConfig(
    bool confSet, const std::string& builtIn, const std::vector<std::string>& candidates,
    const std::function<bool(const std::string&)>& exists);

// Where the common distributions keep the file, in this order: /usr/lib/ssl/openssl.cnf
// (Debian, Ubuntu), /etc/pki/tls/openssl.cnf (Fedora, RHEL), /etc/ssl/openssl.cnf (Alpine,
// Arch, openSUSE).
std::vector<std::string> systemOpenSSLConfigs();

// Reads the chosen file, or OPENSSL_CONF's, and applies it to OpenSSL, as OpenSSL would
// when it starts, and only once in the process: a file that cannot be opened is passed
// over, and a section that fails, such as one that asks for a module that cannot be
// loaded, is skipped while the others still apply. The file is opened so that it cannot
// block, and refused when it is neither a regular file nor a pipe. Reading it, and what it
// includes, ends at `deadline` with a failure that says so: while it applies, the first
// real-time signal is caught on the calling thread, which a timer sends it from `deadline`
// on; the signal's disposition and the thread's mask are as they were after. Needs OpenSSL
// started with OPENSSL_INIT_NO_LOAD_CONFIG, so that nothing else reads the configuration
// first.
error::Status loadOpenSSLConfig(std::chrono::steady_clock::time_point deadline);

}  // namespace http
