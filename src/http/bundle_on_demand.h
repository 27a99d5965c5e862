// The certificates that one run trusts: its bundle and hashed directories, each file read
// once however many TLS connections the run makes, and only within the time limit.
#pragma once

#include <curl/curl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "error/error.h"
#include "http/bounded_read.h"
#include "http/curl_handle.h"
#include "http/trust.h"

namespace http {

// Certificates read from one file, each holding a reference of its own.
using certificates = std::vector<std::unique_ptr<X509, releasedBy<X509_free>>>;

class runCertificates {
 public:
  // `store` as chooseTrust gave it; `bundleName` names its bundle in failure texts.
  runCertificates(trustStore store, std::string bundleName,
                  std::chrono::steady_clock::time_point deadline);
  runCertificates(const runCertificates&) = delete;
  runCertificates& operator=(const runCertificates&) = delete;

  // Opens the bundle, and reads it now unless it is read on demand: a bundle that cannot be
  // read, holds no certificate or takes longer than the time limit ends the run here.
  error::Status prepare();

  // Gives the certificate store of one TLS connection the bundle, or the hashed
  // directories and after them the bundle on demand. False when memory ran out
  // (noMemory()). A file that then fails to be read, in time or at all, leaves the
  // certificates it held out of the store, and failure() says why.
  [[nodiscard]] bool fill(X509_STORE* store);

  const trustStore& store() const { return store_; }
  // Whether the store holds anything that could verify a certificate.
  bool trusted() const { return store_.bundle.has_value() || store_.dirs.has_value(); }
  const std::optional<error::Error>& failure() const { return failure_; }
  bool noMemory() const { return noMemory_; }

  // The lookup of one certificate by its subject, for the store's lookup method: the
  // directories first, then the bundle on demand. Public for that method only.
  [[nodiscard]] bool lookUp(X509_STORE* store, const X509_NAME* name, X509_OBJECT* ret);

 private:
  // The PEM certificates of `file` ("CERTIFICATE" and "TRUSTED CERTIFICATE" blocks; other
  // blocks are passed over, and a malformed one ends the reading with what came before it,
  // as OpenSSL's own file lookups do), read and parsed by the deadline; nullopt when that
  // failed (failure_ or noMemory_).
  std::optional<certificates> read(boundedFile& file);
  // Adds `certs` to `store`; false when memory ran out (noMemory_).
  [[nodiscard]] bool add(X509_STORE* store, const certificates& certs);
  // Reads and parses the bundle, once; false when it failed (failure_ or noMemory_).
  [[nodiscard]] bool readBundle();
  // The certificates of one hashed entry, read once; nullptr when it is missing or holds
  // none.
  const certificates* entry(const std::string& path);

  trustStore store_;
  std::string bundleName_;
  std::chrono::steady_clock::time_point deadline_;
  std::vector<std::string> dirs_;
  // The bundle could be opened when the run began.
  bool hasBundle_ = false;
  // Open while it is to be read: a pipe from the start, a regular file only then.
  std::optional<boundedFile> bundleFile_;
  std::optional<certificates> bundle_;
  // Each hashed entry looked at so far, by path: empty where there was nothing to take.
  std::map<std::string, certificates> entries_;
  std::optional<error::Error> failure_;
  bool noMemory_ = false;
};

// Has every TLS connection of `easy`, to the webhook or to a proxy, take its certificates
// from `run`, which outlives the handle's connections; libcurl is given no file of its own
// to read. A libcurl whose TLS library offers no hook for that reads the files itself.
[[nodiscard]] CURLcode useRunCertificates(CURL* easy, runCertificates& run);

}  // namespace http
