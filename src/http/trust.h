// Where the certificates that the client trusts come from.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "io/environment.h"

namespace http {

struct trustStore {
  // A PEM bundle file (libcurl's CAINFO); nullopt loads none.
  std::optional<std::string> bundle;
  // Hashed certificate directories, colon-separated (libcurl's CAPATH); nullopt for none.
  std::optional<std::string> dirs;
  // The bundle is beside directories that hold most certificates: it need only be read
  // when they lack one (see runCertificates).
  bool bundleOnDemand = false;
  // The bundle is the one SSL_CERT_FILE names.
  bool bundleNamed = false;
};

// The system's certificate locations.
struct systemTrust {
  std::string dir;
  // The system's bundle; empty when none was found.
  std::string bundle;
  // Whether `dir` holds certificates under their hash names.
  bool dirHashed = false;
};

// SSL_CERT_FILE names the bundle and SSL_CERT_DIR the directories, searched before the
// system's directory unless SSL_CERT_FILE is set too. What neither names comes from the
// system: its bundle and its hashed directory together, as OpenSSL's own defaults are, so
// that a hashed entry (an administrator's private authority, a link left dangling) never
// hides the bundle. Beside hashed directories (SSL_CERT_DIR's, or the system's when it
// holds hashed entries), the bundle, SSL_CERT_FILE's or the system's, is read on demand.
// With neither set and nothing found on the system, the store holds nothing.
trustStore chooseTrust(const io::EnvLookup& env, const systemTrust& system);

// The first of `dirs` that holds hashed entries (else the first of `dirs`, not hashed) and
// the first of `bundles` that is a regular file (else none).
systemTrust findTrust(const std::vector<std::string>& dirs,
                      const std::vector<std::string>& bundles);

// The system's locations: findTrust over the layouts of the common distributions, in this
// order: the directory /etc/ssl/certs (Debian, Ubuntu, Alpine, Arch), then the bundles
// /etc/ssl/certs/ca-certificates.crt (the same), /etc/pki/tls/certs/ca-bundle.crt and
// /etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem (Fedora, RHEL), /etc/ssl/ca-bundle.pem
// (openSUSE) and /etc/ssl/cert.pem (Alpine, macOS style).
systemTrust systemLocations();

// The failure of a TLS request when the store holds nothing: what was looked for, and
// SSL_CERT_FILE.
std::string noTrustStore();

// Whether `dir` has an entry named like a certificate hash ("1a2b3c4d.0").
bool hasHashedEntries(const std::string& dir);

}  // namespace http
