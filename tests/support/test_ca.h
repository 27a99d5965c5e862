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
  // another name only, a third with no alternative names and a common name of control
  // characters, and a hashed certificate directory holding the authority.
  // `name` is the authority's common name: authorities that are to be told apart need
  // names of their own.
  explicit TestCA(const std::string& name = "hookcast test authority");

  // Empty when everything was made; otherwise what failed.
  const std::string& Problem() const { return error_; }

  // The authority's certificate (PEM), usable as a trust bundle.
  std::string CAFile() const { return dir_.File("ca.pem"); }
  // A directory with the authority under its subject-hash name, as OpenSSL looks it up.
  std::string HashedDir() const { return dir_.File("hashed"); }
  // The name of the authority's entry in HashedDir() ("1a2b3c4d.0"), or "".
  std::string HashName() const;
  // Certificate and key valid for 127.0.0.1 and localhost.
  std::string CertFile() const { return dir_.File("server.pem"); }
  std::string KeyFile() const { return dir_.File("server.key"); }
  // Certificate and key for "wrong.invalid" only, signed by the same authority.
  std::string WrongNameCertFile() const { return dir_.File("wrong.pem"); }
  std::string WrongNameKeyFile() const { return dir_.File("wrong.key"); }
  // Certificate and key without subject alternative names, whose common name is
  // kControlsName, signed by the same authority.
  std::string ControlsNameCertFile() const { return dir_.File("controls.pem"); }
  std::string ControlsNameKeyFile() const { return dir_.File("controls.key"); }
  // A host name that holds the C1 controls U+009B (CSI) and U+0085 (NEL) and the
  // right-to-left override U+202E.
  static constexpr const char* kControlsName =
      "ctl\xc2\x9b"
      "2J\xc2\x85\xe2\x80\xae"
      "name";

 private:
  bool run(const std::vector<std::string>& argv);
  // Issues `name`.pem and `name`.key; without `alt_names`, the certificate has none.
  bool issue(const std::string& name, const std::string& subject, const std::string& alt_names,
             const std::string& serial);

  TempDir dir_;
  std::string error_;
};

}  // namespace support
