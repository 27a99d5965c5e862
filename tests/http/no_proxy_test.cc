#include "http/no_proxy.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(NoProxy, MatchesByTheUsualConventions) {
  struct Case {
    const char* list;
    const char* host;
    int port;
    bool direct;
  };
  const std::vector<Case> cases = {
      // Lists: commas, blanks around entries, empty entries.
      {"", "webhook.test", 443, false},
      {"a.test, webhook.test", "webhook.test", 443, true},
      {" \ta.test ,\twebhook.test\t ", "webhook.test", 443, true},
      {",,webhook.test,", "webhook.test", 443, true},
      {"a.test b.test", "a.test", 443, false},
      // "*" alone names every host, and only alone.
      {"*", "webhook.test", 443, true},
      {"a.test, *", "[::1]", 80, true},
      {"*webhook.test", "webhook.test", 443, false},
      {"**", "webhook.test", 443, false},
      // Names: the name itself and the names below it, whole labels only.
      {"webhook.test", "a.webhook.test", 443, true},
      {"webhook.test", "b.a.webhook.test", 443, true},
      {".webhook.test", "webhook.test", 443, true},
      {".webhook.test", "a.webhook.test", 443, true},
      {"*.webhook.test", "webhook.test", 443, true},
      {"*.webhook.test", "a.webhook.test", 443, true},
      {"ebhook.test", "a.webhook.test", 443, false},
      {"ebhook.test", "webhook.test", 443, false},
      {"a.webhook.test", "webhook.test", 443, false},
      {"webhook.test", "webhook.test.evil", 443, false},
      {"test", "webhook.test", 443, true},
      // Case and one trailing dot do not matter.
      {"WebHook.TEST", "webhook.test", 443, true},
      {"webhook.test", "A.WEBHOOK.Test", 443, true},
      {"webhook.test", "webhook.test.", 443, true},
      {"webhook.test.", "webhook.test", 443, true},
      {"webhook.test..", "webhook.test", 443, false},
      // A name with non-ASCII characters stands for its ASCII form.
      {"Bücher.test", "xn--bcher-kva.test", 443, true},
      {"bücher.test", "a.xn--bcher-kva.test", 443, true},
      {"☃.test", "xn--n3h.test", 443, false},
      {".", "webhook.test", 443, false},
      {"*.", "webhook.test", 443, false},
      // Ports.
      {"webhook.test:443", "webhook.test", 443, true},
      {"webhook.test:443", "webhook.test", 8443, false},
      {".webhook.test:8443", "a.webhook.test", 8443, true},
      {"webhook.test:0", "webhook.test", 443, false},
      {"webhook.test:65536", "webhook.test", 443, false},
      {"webhook.test:", "webhook.test", 443, false},
      {"webhook.test:x", "webhook.test", 443, false},
      {"webhook.test:+443", "webhook.test", 443, false},
      {"webhook.test:65535", "webhook.test", 65535, true},
      {"127.0.0.1:65535", "127.0.0.1", 65535, true},
      {"[::1]:65535", "[::1]", 65535, true},
      {"webhook.test:65535", "webhook.test", 443, false},
      // IPv4 addresses and blocks, never matched against names.
      {"127.0.0.1", "127.0.0.1", 80, true},
      {"127.0.0.1", "127.0.0.2", 80, false},
      {"127.0.0.1:8080", "127.0.0.1", 8080, true},
      {"127.0.0.1:8080", "127.0.0.1", 80, false},
      {"10.0.0.0/8", "10.200.3.4", 80, true},
      {"10.0.0.0/8", "11.0.0.1", 80, false},
      {"10.1.2.3/8", "10.9.9.9", 80, true},
      {"192.168.0.0/23", "192.168.1.255", 80, true},
      {"192.168.0.0/23", "192.168.2.0", 80, false},
      {"192.168.0.0/23:80", "192.168.1.1", 80, true},
      {"192.168.0.0/23:80", "192.168.1.1", 81, false},
      {"0.0.0.0/0", "203.0.113.9", 80, true},
      {"0.0.0.0/0", "webhook.test", 80, false},
      {"10.0.0.0/33", "10.0.0.1", 80, false},
      {"10.0.0.0/", "10.0.0.1", 80, false},
      {"10.0.0.0/x", "10.0.0.1", 80, false},
      {"10.0.0/8", "10.0.0.1", 80, false},
      {"1.2.3.4", "1.2.3.4.", 80, true},
      {"127.0.0.1", "localhost", 80, false},
      {"localhost", "127.0.0.1", 80, false},
      {"127.0.0.0/8", "127.example", 80, false},
      {"127.0.0.1", "127.0.0.1.example", 80, false},
      // A whole block of one address.
      {"127.0.0.1/32", "127.0.0.1", 80, true},
      {"127.0.0.1/32", "127.0.0.2", 80, false},
      // A name entry, however much it looks like the end of an address, never matches one.
      {"0.0.1", "127.0.0.1", 80, false},
      {".0.1", "127.0.0.1", 80, false},
      {"*.0.1", "127.0.0.1", 80, false},
      {"1", "127.0.0.1", 80, false},
      {".1", "[::1]", 80, false},
      // IPv6 addresses and blocks, with or without brackets.
      {"::1", "[::1]", 80, true},
      {"[::1]", "[::1]", 80, true},
      {"[::1]:8080", "[::1]", 8080, true},
      {"[::1]:8080", "[::1]", 80, false},
      {"0:0::1", "[::1]", 80, true},
      {"::1", "[::2]", 80, false},
      {"fd00::/8", "[fd12:3456::1]", 443, true},
      {"[fd00::/8]", "[fd12:3456::1]", 443, true},
      {"[fd00::]/8", "[fd12:3456::1]", 443, true},
      {"[fd00::]/8:443", "[fd12:3456::1]", 443, true},
      {"[fd00::]/8:443", "[fd12:3456::1]", 80, false},
      {"fd00::/8", "[fe80::1]", 443, false},
      {"2001:db8::/33", "[2001:db8:7fff::1]", 443, true},
      {"2001:db8::/33", "[2001:db8:8000::1]", 443, false},
      {"fe80::/10", "[fe80::1%25eth0]", 443, true},
      {"::/0", "[2001:db8::1]", 443, true},
      {"::/129", "[::1]", 443, false},
      {"::1/128", "[::1]", 443, true},
      {"[::1]/128", "[::1]", 443, true},
      {"::1/128", "[::2]", 443, false},
      {"[::1", "[::1]", 80, false},
      {"[::1]x", "[::1]", 80, false},
      {"[webhook.test]", "webhook.test", 80, false},
      {"*", "[bad]", 80, true},
      {"bad]", "[bad]", 80, false},
      // The two families are apart, the IPv4-mapped form included.
      {"::/0", "127.0.0.1", 80, false},
      {"0.0.0.0/0", "[::1]", 80, false},
      {"127.0.0.1", "[::ffff:127.0.0.1]", 80, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(http::noProxyMatches(c.list, c.host, c.port), c.direct)
        << "\"" << c.list << "\" for " << c.host << " port " << c.port;
  }
}

}  // namespace
