/*
 * Drives the openssl command line to make a throwaway authority, three server certificates signed
 * by it and a hashed directory, all inside a temporary directory. The constructor runs the steps
 * in order, as issuing needs the authority's key; the first failure is kept in error_, and later
 * commands are then skipped.
 */
#include "support/test_ca.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "support/tool.h"

namespace support {

bool TestCA::run(const std::vector<std::string>& argv) {
  if (!error_.empty())
    return false;
  if (RunTool(argv, dir_.File("openssl.log")) != 0) {
    std::string command;
    for (const std::string& a : argv)
      command += (command.empty() ? "" : " ") + a;
    // The failing command and its log together form the text that Problem() returns.
    error_ = "failed: " + command + ": " + ReadFile(dir_.File("openssl.log"));
    return false;
  }
  return true;
}

bool TestCA::issue(const std::string& name, const std::string& subject,
                   const std::string& alt_names, const std::string& serial) {
  // x509 -req takes the extensions from this file when signing; empty `alt_names` leave the
  // subjectAltName line out.
  std::string ext = dir_.Write(name + ".ext",
                               "basicConstraints=CA:FALSE\n"
                               "keyUsage=critical,digitalSignature\n"
                               "extendedKeyUsage=serverAuth\n" +
                                   (alt_names.empty() ? "" : "subjectAltName=" + alt_names + "\n"));
  // Elliptic-curve keys: made in a millisecond, where RSA keys take far longer.
  return run({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
              "-nodes", "-keyout", dir_.File(name + ".key"), "-utf8", "-subj", subject, "-out",
              dir_.File(name + ".csr")}) &&
         run({"openssl", "x509", "-req", "-in", dir_.File(name + ".csr"), "-CA", CAFile(), "-CAkey",
              dir_.File("ca.key"), "-set_serial", serial, "-days", "2", "-extfile", ext, "-out",
              dir_.File(name + ".pem")});
}

TestCA::TestCA(const std::string& name) {
  if (dir_.Path().empty()) {
    error_ = "no temporary directory";
    return;
  }
  run({"openssl",
       "req",
       "-x509",
       "-newkey",
       "ec",
       "-pkeyopt",
       "ec_paramgen_curve:prime256v1",
       "-nodes",
       "-keyout",
       dir_.File("ca.key"),
       "-out",
       CAFile(),
       "-days",
       "2",
       "-subj",
       "/CN=" + name,
       "-addext",
       "basicConstraints=critical,CA:TRUE",
       "-addext",
       "keyUsage=critical,keyCertSign,cRLSign"});
  // The serial numbers differ because one authority signs all three.
  issue("server", "/CN=127.0.0.1", "IP:127.0.0.1,DNS:localhost", "2");
  issue("wrong", "/CN=wrong.invalid", "DNS:wrong.invalid", "3");
  issue("controls", std::string("/CN=") + kControlsName, "", "4");
  if (!error_.empty())
    return;
  if (mkdir(HashedDir().c_str(), 0700) != 0) {
    error_ = "cannot make " + HashedDir();
    return;
  }
  std::ifstream in(CAFile(), std::ios::binary);
  std::ofstream out(HashedDir() + "/ca.pem", std::ios::binary);
  out << in.rdbuf();
  out.close();
  // rehash adds a link named after the subject hash beside ca.pem; HashName returns that other
  // entry.
  run({"openssl", "rehash", HashedDir()});
}

std::string TestCA::HashName() const {
  std::error_code ec;
  // With the error code, a missing directory yields no entries instead of throwing, and the result
  // is "".
  for (const auto& entry : std::filesystem::directory_iterator(HashedDir(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name != "ca.pem")
      return name;
  }
  return "";
}

}  // namespace support
