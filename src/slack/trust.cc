/*
 * Decides which certificate bundle and directories to use, from two environment variables and the
 * system's defaults. systemLocations gathers the defaults and probes the directory for hashed
 * names; chooseTrust then combines them with the environment and touches no files itself.
 */
#include "slack/trust.h"

#include <curl/curl.h>
#include <dirent.h>

#include <cstring>

namespace slack {
namespace {

// Accepts eight lower-case hex digits, a dot and then decimal digits alone: "1a2b3c4d.12" passes,
// "1A2B3C4D.0" and "1a2b3c4d.r0" do not.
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

// Goes by names alone and stops at the first match; no entry is opened. A directory that cannot be
// opened counts as having none.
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

systemTrust systemLocations() {
  systemTrust system;
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  // libcurl's built-in paths come first; the fixed ones stand in when it reports none.
  system.dir = info != nullptr && info->capath != nullptr ? info->capath : "/etc/ssl/certs";
  system.bundle = info != nullptr && info->cainfo != nullptr ? info->cainfo
                                                             : "/etc/ssl/certs/ca-certificates.crt";
  system.dirHashed = hasHashedEntries(system.dir);
  return system;
}

trustStore chooseTrust(const envLookup& env, const systemTrust& system) {
  std::optional<std::string> file = env("SSL_CERT_FILE");
  std::optional<std::string> dir = env("SSL_CERT_DIR");
  trustStore store;
  if (file && dir) {
    store.bundle = std::move(file);
    store.dirs = std::move(dir);
  } else if (dir) {
    // The caller's directories come before the system's: "/a" becomes "/a:/etc/ssl/certs" when
    // that is the system's directory.
    store.dirs = *dir + ":" + system.dir;
  } else if (file) {
    store.bundle = std::move(file);
    store.dirs = system.dir;
  } else if (system.dirHashed) {
    store.dirs = system.dir;
  } else {
    store.bundle = system.bundle;
  }
  return store;
}

}  // namespace slack
