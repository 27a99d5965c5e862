/*
 * Picks the bundle and directories of certificates from two environment variables and a probe of
 * the file system. The probe's result goes into chooseTrust as a plain value, so the choice itself
 * touches no files. The probe looks only at entry names and file types; no certificate is opened
 * or parsed here.
 */
#include "http/trust.h"

#include <dirent.h>
#include <sys/stat.h>

#include <array>
#include <string_view>

namespace http {
namespace {

// Where the common distributions keep their trust store, looked for in this order.
constexpr const char* kSystemDir = "/etc/ssl/certs";
constexpr std::array<const char*, 5> kSystemBundles = {
    "/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem", "/etc/ssl/ca-bundle.pem",
    "/etc/ssl/cert.pem"};

// Eight lower-case hex digits, a dot and a number: "1a2b3c4d.0".
bool isHashName(std::string_view name) {
  // The size check comes first, so that name[8] exists and at least one digit follows the dot.
  return name.size() >= 10 && name[8] == '.' && name.find_first_not_of("0123456789abcdef") == 8 &&
         name.find_first_not_of("0123456789", 9) == std::string_view::npos;
}

}  // namespace

bool hasHashedEntries(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  // A directory that cannot be opened counts as one without hashed entries.
  if (d == nullptr)
    return false;
  bool found = false;
  while (const dirent* entry = readdir(d)) {
    if (isHashName(entry->d_name)) {
      found = true;
      break;
    }
  }
  closedir(d);
  return found;
}

systemTrust findTrust(const std::vector<std::string>& dirs,
                      const std::vector<std::string>& bundles) {
  systemTrust system;
  for (const std::string& dir : dirs) {
    if (hasHashedEntries(dir)) {
      system.dir = dir;
      system.dirHashed = true;
      break;
    }
  }
  // Kept though unhashed: chooseTrust still uses it when either variable is set.
  if (!system.dirHashed && !dirs.empty())
    system.dir = dirs.front();
  for (const std::string& bundle : bundles) {
    struct stat st;
    // stat follows links, so a link to a regular file counts and a dangling one does not.
    if (stat(bundle.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      system.bundle = bundle;
      break;
    }
  }
  return system;
}

systemTrust systemLocations() {
  return findTrust({kSystemDir}, {kSystemBundles.begin(), kSystemBundles.end()});
}

std::string noTrustStore() {
  std::string places = kSystemDir;
  for (std::size_t i = 0; i < kSystemBundles.size(); ++i)
    places += (i + 1 == kSystemBundles.size() ? " or " : ", ") + std::string(kSystemBundles[i]);
  return "no trust store found (none of " + places +
         "); set SSL_CERT_FILE to a bundle of the certificate authorities to trust";
}

trustStore chooseTrust(const io::EnvLookup& env, const systemTrust& system) {
  std::optional<std::string> file = env("SSL_CERT_FILE");
  std::optional<std::string> dir = env("SSL_CERT_DIR");
  const bool hashed = dir.has_value() || system.dirHashed;
  trustStore store;
  // With SSL_CERT_DIR=/a alone and the system's /etc/ssl/certs, the result is "/a:/etc/ssl/certs".
  if (file && dir)
    store.dirs = std::move(dir);
  else if (dir)
    store.dirs = *dir + ":" + system.dir;
  else if (file || system.dirHashed)
    store.dirs = system.dir;
  if (file) {
    store.bundle = std::move(file);
    store.bundleNamed = true;
    // Not dirs.has_value(): SSL_CERT_FILE alone sets dirs even to an unhashed directory, which
    // cannot stand in for the bundle.
    store.bundleOnDemand = hashed;
  } else if (!system.bundle.empty()) {
    store.bundle = system.bundle;
    store.bundleOnDemand = store.dirs.has_value();
  }
  return store;
}

}  // namespace http
