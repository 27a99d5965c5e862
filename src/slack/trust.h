// Where the certificates that the client trusts come from.
#pragma once

#include <optional>
#include <string>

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
  std::string bundle;
  // Whether `dir` holds certificates under their hash names, so that the bundle is not
  // needed.
  bool dirHashed = false;
};

// SSL_CERT_FILE names the bundle and SSL_CERT_DIR the directories. What neither names
// comes from the system, preferring its hashed directory, which is read one certificate
// at a time as needed, to its bundle, which is parsed whole on every run.
trustStore chooseTrust(const envLookup& env, const systemTrust& system);

// The system's locations as libcurl was built to use them.
systemTrust systemLocations();

// Whether `dir` has an entry named like a certificate hash ("1a2b3c4d.0").
bool hasHashedEntries(const std::string& dir);

}  // namespace slack
