#include "http/trust.h"

#include <dirent.h>
#include <sys/stat.h>

#include <array>
#include <cstring>

namespace http {
namespace {

// Where the common distributions keep their trust store, looked for in this order.
constexpr std::array<const char*, 1> kSystemDirs = {"/etc/ssl/certs"};
constexpr std::array<const char*, 5> kSystemBundles = {
    "/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem", "/etc/ssl/ca-bundle.pem",
    "/etc/ssl/cert.pem"};

bool isHashName(const char* name) {
  for (int i = 0; i < 8; ++i) {
    char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
      return false;
  }
  if (name[8] != '.' || name[9] == '\0')
    return false;
  for (const char* p = name + 9; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9')
      return false;
  }
  return true;
}

}  // namespace

bool hasHashedEntries(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr)
    return false;
  bool found = false;
  while (const dirent* entry = readdir(d)) {
    if (std::strlen(entry->d_name) >= 10 && isHashName(entry->d_name)) {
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
  if (!system.dirHashed && !dirs.empty())
    system.dir = dirs.front();
  for (const std::string& bundle : bundles) {
    struct stat st;
    if (stat(bundle.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      system.bundle = bundle;
      break;
    }
  }
  return system;
}

systemTrust systemLocations() {
  return findTrust({kSystemDirs.begin(), kSystemDirs.end()},
                   {kSystemBundles.begin(), kSystemBundles.end()});
}

std::string noTrustStore() {
  std::string places;
  auto add = [&](const char* place, bool last) {
    places += places.empty() ? "" : last ? " or " : ", ";
    places += place;
  };
  for (const char* dir : kSystemDirs)
    add(dir, false);
  for (std::size_t i = 0; i < kSystemBundles.size(); ++i)
    add(kSystemBundles[i], i + 1 == kSystemBundles.size());
  return "no trust store found (none of " + places +
         "); set SSL_CERT_FILE to a bundle of the certificate authorities to trust";
}

trustStore chooseTrust(const io::EnvLookup& env, const systemTrust& system) {
  std::optional<std::string> file = env("SSL_CERT_FILE");
  std::optional<std::string> dir = env("SSL_CERT_DIR");
  const bool hashed = dir.has_value() || system.dirHashed;
  trustStore store;
  if (file && dir)
    store.dirs = std::move(dir);
  else if (dir)
    store.dirs = *dir + ":" + system.dir;
  else if (file || system.dirHashed)
    store.dirs = system.dir;
  if (file) {
    store.bundle = std::move(file);
    store.bundleNamed = true;
    store.bundleOnDemand = hashed;
  } else if (!system.bundle.empty()) {
    store.bundle = system.bundle;
    store.bundleOnDemand = store.dirs.has_value();
  }
  return store;
}

}  // namespace http
