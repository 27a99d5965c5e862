#include "slack/trust.h"

#include <gtest/gtest.h>

#include <map>

#include "support/temp_dir.h"

namespace {

TEST(ChooseTrust, PrefersTheHashedSystemDirectoryOverItsBundle) {
  using opt = std::optional<std::string>;
  struct Case {
    opt file, dir;
    bool hashed;
    opt bundle, dirs;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, true, std::nullopt, "sysdir"},
      {std::nullopt, std::nullopt, false, "sysbundle", std::nullopt},
      {"f", std::nullopt, true, "f", "sysdir"},
      {"f", std::nullopt, false, "f", "sysdir"},
      {std::nullopt, "d1:d2", true, std::nullopt, "d1:d2:sysdir"},
      {std::nullopt, "d", false, std::nullopt, "d:sysdir"},
      {"f", "d", true, "f", "d"},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> vars;
    if (c.file)
      vars["SSL_CERT_FILE"] = *c.file;
    if (c.dir)
      vars["SSL_CERT_DIR"] = *c.dir;
    slack::envLookup env = [&](const char* name) -> opt {
      auto it = vars.find(name);
      return it == vars.end() ? std::nullopt : opt(it->second);
    };
    slack::trustStore got = slack::chooseTrust(env, {"sysdir", "sysbundle", c.hashed});
    EXPECT_EQ(got.bundle, c.bundle) << "case " << (&c - cases.data());
    EXPECT_EQ(got.dirs, c.dirs) << "case " << (&c - cases.data());
  }
}

TEST(HasHashedEntries, LooksForHashNames) {
  struct Case {
    std::vector<const char*> files;
    bool hashed;
  };
  const std::vector<Case> cases = {
      {{}, false},
      {{"ca.pem", "README", "1a2b3c4d.pem", "1a2b3c4.0", "1A2B3C4D.0", "1a2b3c4d."}, false},
      {{"ca.pem", "1a2b3c4d.0"}, true},
      {{"0badf00d.12"}, true},
      {{"1a2b3c4d.r0"}, false},  // a revocation list, not a certificate
  };
  for (const Case& c : cases) {
    support::TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    for (const char* f : c.files)
      dir.Write(f, "x");
    EXPECT_EQ(slack::hasHashedEntries(dir.Path()), c.hashed) << "case " << (&c - cases.data());
  }
  EXPECT_FALSE(slack::hasHashedEntries("no such directory"));
}

}  // namespace
