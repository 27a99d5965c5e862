// Where the certificates that the client trusts come from.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "slack/environment.h"

namespace slack {

struct trustStore {
  // A PEM bundle file (libcurl's CAINFO); nullopt loads none.
  std::optional<std::string> bundle;
  // Hashed certificate directories, colon-separated (libcurl's CAPATH); nullopt for none.
  std::optional<std::string> dirs;
};

// The system's certificate locations.
struct systemTrust {
  std::string dir;
  // The system's bundle; empty when none was found.
  std::string bundle;
  // Whether `dir` holds certificates under their hash names, so that the bundle is not
  // needed.
  bool dirHashed = false;
};

// SSL_CERT_FILE names the bundle and SSL_CERT_DIR the directories. What neither names
// comes from the system, preferring its hashed directory, which is read one certificate
// at a time as needed, to its bundle, which is parsed whole on every run. With neither
// set and nothing found on the system, the store holds nothing.
trustStore chooseTrust(const envLookup& env, const systemTrust& system);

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

}  // namespace slack
