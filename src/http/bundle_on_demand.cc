#include "http/bundle_on_demand.h"

#include <openssl/err.h>
#include <openssl/x509.h>

#include <new>

namespace http {
namespace {

struct bundle {
  std::string path;
  bool read = false;
};

int lookUp(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name, X509_OBJECT* ret) {
  auto* b = static_cast<bundle*>(X509_LOOKUP_get_method_data(lookup));
  X509_STORE* store = X509_LOOKUP_get_store(lookup);
  if (b == nullptr || store == nullptr || type != X509_LU_X509)
    return 0;
  if (!b->read) {
    b->read = true;
    // A bundle that is missing or partly unreadable adds what it can, as OpenSSL's own
    // default locations do, and leaves no error behind for the handshake to report.
    ERR_set_mark();
    X509_load_cert_crl_file(lookup, b->path.c_str(), X509_FILETYPE_PEM);
    ERR_pop_to_mark();
  }
  // Whatever the bundle held is in the store now; the one asked for, if it was there, is
  // handed back as the store's own lookups hand theirs: without a reference of its own,
  // which the caller takes.
  if (X509_STORE_lock(store) != 1)
    return 0;
  X509_OBJECT* found = X509_OBJECT_retrieve_by_subject(X509_STORE_get0_objects(store), type, name);
  X509* cert = found != nullptr ? X509_OBJECT_get0_X509(found) : nullptr;
  const int ok = cert != nullptr && X509_OBJECT_set1_X509(ret, cert) == 1;
  if (ok)
    X509_free(cert);  // the store keeps its own reference
  X509_STORE_unlock(store);
  return ok;
}

void release(X509_LOOKUP* lookup) {
  delete static_cast<bundle*>(X509_LOOKUP_get_method_data(lookup));
}

// One method for every store of the process; it lives as long as the process.
X509_LOOKUP_METHOD* method() {
  static X509_LOOKUP_METHOD* const m = [] {
    X509_LOOKUP_METHOD* made = X509_LOOKUP_meth_new("hookcast bundle on demand");
    if (made != nullptr && (X509_LOOKUP_meth_set_get_by_subject(made, lookUp) != 1 ||
                            X509_LOOKUP_meth_set_free(made, release) != 1)) {
      X509_LOOKUP_meth_free(made);
      made = nullptr;
    }
    return made;
  }();
  return m;
}

}  // namespace

bool addBundleOnDemand(X509_STORE* store, const std::string& dirs, const std::string& path) {
  X509_LOOKUP_METHOD* m = method();
  if (m == nullptr)
    return false;
  // Lookups are asked in the order they were added, so the directories go first; libcurl
  // adding the same ones again finds them there and adds nothing.
  X509_LOOKUP* hashed = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir());
  if (hashed == nullptr || X509_LOOKUP_add_dir(hashed, dirs.c_str(), X509_FILETYPE_PEM) != 1)
    return false;
  // A store that has the method already hands back the lookup it made with it.
  X509_LOOKUP* lookup = X509_STORE_add_lookup(store, m);
  if (lookup == nullptr)
    return false;
  if (X509_LOOKUP_get_method_data(lookup) != nullptr)
    return true;
  auto* b = new (std::nothrow) bundle;
  if (b == nullptr)
    return false;
  try {
    b->path = path;
  } catch (const std::bad_alloc&) {
    delete b;
    return false;
  }
  if (X509_LOOKUP_set_method_data(lookup, b) != 1) {
    delete b;
    return false;
  }
  return true;
}

}  // namespace http
