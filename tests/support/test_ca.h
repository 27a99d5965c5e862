// A certificate authority made at test time with the openssl command line, and server
// certificates it signed. Nothing here outlives the object.
#pragma once

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace support {

class TestCA {
 public:
  // Makes the authority, a server certificate for 127.0.0.1 and localhost, a second one for
  // another name only, and a hashed certificate directory holding the authority.
  TestCA();

  // Empty when everything was made; otherwise what failed.
  const std::string& Error() const { return error_; }

  // The authority's certificate (PEM), usable as a trust bundle.
  std::string CAFile() const { return dir_.File("ca.pem"); }
  // A directory with the authority under its subject-hash name, as OpenSSL looks it up.
  std::string HashedDir() const { return dir_.File("hashed"); }
  // Certificate and key valid for 127.0.0.1 and localhost.
  std::string CertFile() const { return dir_.File("server.pem"); }
  std::string KeyFile() const { return dir_.File("server.key"); }
  // Certificate and key for "wrong.invalid" only, signed by the same authority.
  std::string WrongNameCertFile() const { return dir_.File("wrong.pem"); }
  std::string WrongNameKeyFile() const { return dir_.File("wrong.key"); }

 private:
  bool run(const std::vector<std::string>& argv);
  bool issue(const std::string& name, const std::string& subject, const std::string& alt_names);

  TempDir dir_;
  std::string error_;
};

}  // namespace support
