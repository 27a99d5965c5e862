#include "http/name_lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace http {
namespace {

// Each source as a word: its kind, then after "/" the statuses that end the lookup there
// (s, n, u, t for success, not found, unavailable, try again).
std::string shown(const std::vector<hostSource>& sources) {
  std::string out;
  for (const hostSource& s : sources) {
    if (!out.empty())
      out += ' ';
    out += s.from == hostSource::kind::kFiles ? "files"
           : s.from == hostSource::kind::kDns ? "dns"
                                              : "other";
    out += '/';
    const char letters[] = "snut";
    for (int i = 0; i < 4; ++i) {
      if (s.returns[i])
        out += letters[i];
    }
  }
  return out;
}

TEST(HostSources, ReadTheHostsLineAsTheCLibraryDoes) {
  struct {
    const char* conf;
    const char* sources;
  } cases[] = {
      {"hosts: files dns\n", "files/s dns/s"},
      {"hosts: dns files", "dns/s files/s"},
      {"hosts: resolve [!UNAVAIL=return] files myhostname dns\n",
       "other/snt files/s other/s dns/s"},
      {"hosts: files mdns4_minimal [NOTFOUND=return] dns myhostname\n",
       "files/s other/sn dns/s other/s"},
      {"hosts: dns [NOTFOUND=return] files\n", "dns/sn files/s"},
      {"hosts: dns [ notfound=RETURN success=continue ] files", "dns/n files/s"},
      {"hosts: dns[TRYAGAIN=return UNAVAIL=merge]files", "dns/st files/s"},
      {"hosts: dns [bogus NOTFOUND=later =return] files", "dns/s files/s"},
      // The first hosts line counts; comments and other databases are passed over.
      {"passwd: files\n# hosts: dns\n  hosts :  dns # files\nhosts: files\n", "dns/s"},
      {"HOSTS: files\n", "files/s"},
      // Without a hosts line, or with an empty one, the C library's own default.
      {"", "files/s dns/s"},
      {"passwd: files\nhostsx: dns\n", "files/s dns/s"},
      {"hosts:\n", "files/s dns/s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.conf);
    EXPECT_EQ(shown(hostSources(c.conf)), c.sources);
  }
}

TEST(DnsTries, TakeResolvConfsOptionsThenResOptions) {
  struct {
    const char* conf;
    const char* env;
    int timeoutMs;
    int tries;
  } cases[] = {
      {"", nullptr, 5000, 2},
      {"nameserver 127.0.0.1\noptions timeout:1 attempts:1\n", nullptr, 1000, 1},
      {"options timeout:1\noptions\tattempts:3 rotate\n", nullptr, 1000, 3},
      {"options timeout:99 attempts:9\n", nullptr, 30000, 5},
      {"options timeout:x attempts:-1\n", nullptr, 0, 0},
      {"# options timeout:1\n options timeout:1\noptionstimeout:1\n", nullptr, 5000, 2},
      {"options timeout:1 attempts:1\n", "timeout:3", 3000, 1},
      {"", "attempts:4 timeout:2", 2000, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.conf);
    const dnsTries tries = readDnsTries(c.conf, c.env);
    EXPECT_EQ(tries.timeoutMs, c.timeoutMs);
    EXPECT_EQ(tries.tries, c.tries);
  }
}

}  // namespace
}  // namespace http
