#include "http/bundle_on_demand.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>
#include <sstream>
#include <utility>

#include "http/curl_handle.h"

namespace http {
namespace {

// Certificates parsed between two looks at the clock.
constexpr int kPerLook = 16;

int lookUp(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name, X509_OBJECT* ret) {
  auto* run = static_cast<runCertificates*>(X509_LOOKUP_get_method_data(lookup));
  X509_STORE* store = X509_LOOKUP_get_store(lookup);
  // Revocation lists are looked up only when a CRL file is given, which this program never
  // gives.
  if (run == nullptr || store == nullptr || type != X509_LU_X509)
    return 0;
  return run->lookUp(store, name, ret) ? 1 : 0;
}

// One method for every store of the process; it lives as long as the process. The lookups
// made with it point to the run's certificates, which outlive every connection.
X509_LOOKUP_METHOD* method() {
  static X509_LOOKUP_METHOD* const m = [] {
    X509_LOOKUP_METHOD* made = X509_LOOKUP_meth_new("hookcast certificates of the run");
    if (made != nullptr && X509_LOOKUP_meth_set_get_by_subject(made, lookUp) != 1) {
      X509_LOOKUP_meth_free(made);
      made = nullptr;
    }
    return made;
  }();
  return m;
}

// The certificate in `store` with the subject `name`, handed back as the store's own
// lookups hand theirs: without a reference of its own, which the caller takes.
bool retrieve(X509_STORE* store, const X509_NAME* name, X509_OBJECT* ret) {
  if (X509_STORE_lock(store) != 1)
    return false;
  X509_OBJECT* found =
      X509_OBJECT_retrieve_by_subject(X509_STORE_get0_objects(store), X509_LU_X509, name);
  X509* cert = found != nullptr ? X509_OBJECT_get0_X509(found) : nullptr;
  const bool ok = cert != nullptr && X509_OBJECT_set1_X509(ret, cert) == 1;
  if (ok)
    X509_free(cert);  // the store keeps its own reference
  X509_STORE_unlock(store);
  return ok;
}

CURLcode onSslContext(CURL*, void* context, void* user) {
  auto* run = static_cast<runCertificates*>(user);
  return run->fill(SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(context)))
             ? CURLE_OK
             : CURLE_ABORTED_BY_CALLBACK;
}

std::vector<std::string> splitDirs(const std::optional<std::string>& dirs) {
  std::vector<std::string> out;
  std::istringstream in(dirs.value_or(std::string()));
  for (std::string dir; std::getline(in, dir, ':');) {
    if (!dir.empty() && std::find(out.begin(), out.end(), dir) == out.end())
      out.push_back(std::move(dir));
  }
  return out;
}

}  // namespace

bool runCertificates::add(X509_STORE* store, const certificates& certs) {
  for (const auto& cert : certs) {
    // A certificate the store holds already is taken as added.
    if (X509_STORE_add_cert(store, cert.get()) != 1) {
      noMemory_ = true;
      return false;
    }
  }
  return true;
}

runCertificates::runCertificates(trustStore store, std::string bundleName,
                                 std::chrono::steady_clock::time_point deadline)
    : store_(std::move(store)),
      bundleName_(std::move(bundleName)),
      deadline_(deadline),
      dirs_(splitDirs(store_.dirs)) {}

error::Status runCertificates::prepare() {
  if (!store_.bundle)
    return error::Status::Ok();
  bool missing = false;
  error::Expected<boundedFile> file = boundedFile::open(*store_.bundle, bundleName_, &missing);
  if (!file.ok()) {
    // The system's bundle, found a moment ago, may be gone: its directory may serve alone.
    if (missing && store_.bundleOnDemand && !store_.bundleNamed)
      return error::Status::Ok();
    return file.failure();
  }
  hasBundle_ = true;
  // A pipe is kept open, since what it holds can be had only once; a regular file is
  // opened again when it is needed, so that a run does not hold a descriptor it may never
  // use.
  if (store_.bundleOnDemand && !file.value().isPipe())
    return error::Status::Ok();
  bundleFile_.emplace(std::move(file.value()));
  if (store_.bundleOnDemand)
    return error::Status::Ok();
  if (!readBundle()) {
    if (noMemory_)
      throw std::bad_alloc();
    return *failure_;
  }
  if (bundle_->empty())
    return error::Error{bundleName_ + " (" + *store_.bundle + ") holds no certificate"};
  return error::Status::Ok();
}

std::optional<certificates> runCertificates::read(boundedFile& file) {
  if (error::Status failed = file.readBy(deadline_); !failed.ok()) {
    failure_ = std::move(failed.failure());
    return std::nullopt;
  }
  // Read one by one instead of all at once as OpenSSL's file lookups read them, so that a
  // bundle of hundreds of megabytes is given up on at the time limit.
  const std::string& text = file.text();
  std::unique_ptr<BIO, releasedBy<BIO_free>> in(
      BIO_new_mem_buf(text.data(), static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX))));
  if (!in) {
    noMemory_ = true;
    return std::nullopt;
  }
  certificates parsed;
  // The end of the text, or a malformed block, leaves an error that is nobody's.
  ERR_set_mark();
  for (int n = 1; !failure_ && !noMemory_; ++n) {
    if (n % kPerLook == 0 && std::chrono::steady_clock::now() >= deadline_) {
      failure_ = file.ranOut("reading");
      break;
    }
    certificates::value_type cert(PEM_read_bio_X509_AUX(in.get(), nullptr, nullptr, nullptr));
    if (!cert)
      break;
    try {
      parsed.push_back(std::move(cert));
    } catch (const std::bad_alloc&) {
      noMemory_ = true;
    }
  }
  ERR_pop_to_mark();
  if (failure_ || noMemory_)
    return std::nullopt;
  return parsed;
}

bool runCertificates::readBundle() {
  if (bundle_)
    return true;
  if (failure_ || noMemory_ || !hasBundle_)
    return false;
  if (!bundleFile_) {
    bool missing = false;
    error::Expected<boundedFile> file = boundedFile::open(*store_.bundle, bundleName_, &missing);
    if (!file.ok()) {
      // Gone since the run began: the system's bundle adds nothing, SSL_CERT_FILE fails.
      if (missing && !store_.bundleNamed) {
        bundle_.emplace();
        return true;
      }
      failure_ = file.failure();
      return false;
    }
    bundleFile_.emplace(std::move(file.value()));
  }
  std::optional<certificates> parsed = read(*bundleFile_);
  if (!parsed)
    return false;
  bundle_.emplace(std::move(*parsed));
  return true;
}

const certificates* runCertificates::entry(const std::string& path) {
  auto [at, added] = entries_.try_emplace(path);
  if (added) {
    // A link that leads nowhere, or an entry that is no file, ends the entries of this
    // hash, as OpenSSL's own directory lookup ends them.
    error::Expected<boundedFile> file =
        boundedFile::open(path, "an entry of the certificate directories");
    if (file.ok()) {
      if (std::optional<certificates> parsed = read(file.value()))
        at->second = std::move(*parsed);
    }
  }
  return at->second.empty() ? nullptr : &at->second;
}

bool runCertificates::lookUp(X509_STORE* store, const X509_NAME* name, X509_OBJECT* ret) {
  if (failure_ || noMemory_)
    return false;
  // No exception may cross OpenSSL: memory running out is noted and the lookup fails.
  try {
    if (!dirs_.empty()) {
      int hashed = 0;
      const unsigned long hash = X509_NAME_hash_ex(name, nullptr, nullptr, &hashed);
      if (hashed != 1)
        return false;
      // OpenSSL's directory lookup, by its file names (the subject's hash, a dot and 0, 1,
      // ...), with each file opened so that it cannot block and read once for the run.
      for (const std::string& dir : dirs_) {
        for (int k = 0;; ++k) {
          char suffix[32];
          std::snprintf(suffix, sizeof suffix, "/%08lx.%d", hash, k);
          const certificates* found = entry(dir + suffix);
          if (failure_ || noMemory_)
            return false;
          if (found == nullptr)
            break;
          if (!add(store, *found))
            return false;
        }
        if (retrieve(store, name, ret))
          return true;
      }
    }
    if (!store_.bundleOnDemand || !hasBundle_)
      return false;
    if (!readBundle())
      return false;
    if (!add(store, *bundle_))
      return false;
    return retrieve(store, name, ret);
  } catch (const std::bad_alloc&) {
    noMemory_ = true;
    return false;
  }
}

bool runCertificates::fill(X509_STORE* store) {
  if (bundle_ && !store_.bundleOnDemand && !add(store, *bundle_))
    return false;
  if (dirs_.empty() && !store_.bundleOnDemand)
    return true;
  X509_LOOKUP_METHOD* m = method();
  X509_LOOKUP* lookup = m != nullptr ? X509_STORE_add_lookup(store, m) : nullptr;
  if (lookup == nullptr || X509_LOOKUP_set_method_data(lookup, this) != 1) {
    noMemory_ = true;
    return false;
  }
  return true;
}

CURLcode useRunCertificates(CURL* easy, runCertificates& run) {
  optionSetter set{easy};
  set(CURLOPT_SSL_CTX_FUNCTION, onSslContext);
  set(CURLOPT_SSL_CTX_DATA, &run);
  const bool hooked = set.rc == CURLE_OK;
  if (set.rc == CURLE_NOT_BUILT_IN || set.rc == CURLE_UNKNOWN_OPTION)
    set.rc = CURLE_OK;
  const trustStore& store = run.store();
  const char* bundle = store.bundle && !hooked ? store.bundle->c_str() : nullptr;
  const char* dirs = store.dirs && !hooked ? store.dirs->c_str() : nullptr;
  set(CURLOPT_CAINFO, bundle);
  set(CURLOPT_PROXY_CAINFO, bundle);
  set(CURLOPT_CAPATH, dirs);
  set(CURLOPT_PROXY_CAPATH, dirs);
  return set.rc;
}

}  // namespace http
