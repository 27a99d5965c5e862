// A CA bundle that a certificate store reads only when its other sources fall short.
#pragma once

#include <openssl/x509_vfy.h>

#include <string>

namespace http {

// Adds to `store` the hashed certificate directories `dirs` (colon-separated) and after
// them a lookup that reads the PEM bundle at `bundle` into the store, whole and once, the
// first time a certificate is looked for that the directories do not give (they lack it,
// or name it by a link that leads nowhere). A store whose directories have every
// authority a server needs never parses the bundle, which with OpenSSL 3 takes tens of
// milliseconds for a distribution's. Adding them to a store that has them already changes
// nothing. False when memory ran out.
bool addBundleOnDemand(X509_STORE* store, const std::string& dirs, const std::string& bundle);

}  // namespace http
