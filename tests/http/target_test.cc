#include "http/target.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/curl_info.h"

namespace {

bool holds(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

TEST(ParseTarget, KeepsOnlySchemeHostAndPortShowable) {
  struct Case {
    const char* url;
    const char* scheme;
    const char* origin;
    std::vector<std::string> secrets;
  };
  const std::vector<Case> cases = {
      {"https://hooks.example.com/services/T/B/X",
       "https",
       "https://hooks.example.com",
       {"/services/T/B/X"}},
      {"HTTP://u%40x:p%3Aw@Example.com:8080/a%2Fb?q=1#frag",
       "http",
       "http://Example.com:8080",
       // Basic credentials: base64 of "u@x:p:w", as sent, and of "u%40x:p%3Aw".
       {"u%40x", "u@x", "p%3Aw", "p:w", "/a%2Fb", "/a/b", "q=1", "frag",
        "dUB4OnA6dw==", "dSU0MHg6cCUzQXc="}},
      // A user without a password is sent as "onlyuser:".
      {"http://onlyuser@h.example/x", "http", "http://h.example", {"onlyuser", "b25seXVzZXI6"}},
      // A password without a user name is sent as ":pass".
      {"http://:onlypass@h.example/x", "http", "http://h.example", {"onlypass", "Om9ubHlwYXNz"}},
      {"http://[::1]:9/", "http", "http://[::1]:9", {}},
      // Each path segment and query value of eight bytes or more, as written and decoded.
      {"https://h.example/services/T0/B0/XX%41TOKEN?k=querysecret&t=short&flagword",
       "https",
       "https://h.example",
       {"services", "XX%41TOKEN", "XXATOKEN", "querysecret", "flagword"}},
      // Sent with its dot segments; a server may name it without them.
      {"https://h.example/a/../secret/./x?y",
       "https",
       "https://h.example",
       {"/a/../secret/./x", "/secret/x", "y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    error::Expected<http::target> got = http::parseTarget(c.url);
    ASSERT_TRUE(got.ok()) << got.failure().text;
    EXPECT_EQ(got.value().url, c.url);
    EXPECT_EQ(got.value().scheme, c.scheme);
    EXPECT_EQ(got.value().origin, c.origin);
    EXPECT_TRUE(holds(got.value().secrets, c.url));
    for (const std::string& s : c.secrets)
      EXPECT_TRUE(holds(got.value().secrets, s)) << s;
    EXPECT_FALSE(holds(got.value().secrets, "/"));
    for (const char* shown : {"T0", "B0", "short", "x"})
      EXPECT_FALSE(holds(got.value().secrets, shown)) << shown;
  }
}

// A redirect's target goes out resolved: its path without dot segments.
TEST(ParseTarget, RemovesTheDotSegmentsOfARedirectsTarget) {
  struct Case {
    const char* url;
    const char* sent;
  };
  const std::vector<Case> cases = {
      {"http://h.example/a/../b/./c?q=../x#f", "http://h.example/b/c?q=../x#f"},
      {"http://h.example/a/b/..", "http://h.example/a/"},
      {"http://u:p@Bücher.example/../x/.", "http://u:p@xn--bcher-kva.example/x/"},
      {"http://h.example/plain", "http://h.example/plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    error::Expected<http::target> got = http::parseTarget(c.url, http::dotSegments::kRemoved);
    ASSERT_TRUE(got.ok()) << got.failure().text;
    EXPECT_EQ(got.value().url, c.sent);
    for (const char* s : {c.url, c.sent})
      EXPECT_TRUE(holds(got.value().secrets, s)) << s;
  }
}

// libcurl is given the ASCII form of a non-ASCII host; errors show the host as written.
TEST(ParseTarget, GivesLibcurlTheASCIIFormOfTheHost) {
  struct Case {
    const char* url;
    const char* host;
    const char* sent;
    const char* origin;
  };
  const std::vector<Case> cases = {
      {"https://hooks.example.com/services/T/B/X", "hooks.example.com",
       "https://hooks.example.com/services/T/B/X", "https://hooks.example.com"},
      {"http://[::1]:9/", "[::1]", "http://[::1]:9/", "http://[::1]:9"},
      {"http://u:p@Bücher.example:8080/a%2Fb?q=1#f", "xn--bcher-kva.example",
       "http://u:p@xn--bcher-kva.example:8080/a%2Fb?q=1#f", "http://Bücher.example:8080"},
      {"HTTPS://例え.テスト/x", "xn--r8jz45g.xn--zckzah", "https://xn--r8jz45g.xn--zckzah/x",
       "https://例え.テスト"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    error::Expected<http::target> got = http::parseTarget(c.url);
    ASSERT_TRUE(got.ok()) << got.failure().text;
    EXPECT_EQ(got.value().host, c.host);
    EXPECT_EQ(got.value().url, c.sent);
    EXPECT_EQ(got.value().origin, c.origin);
    for (const char* s : {c.url, c.sent})
      EXPECT_TRUE(holds(got.value().secrets, s)) << s;
  }
  error::Expected<http::target> idn = http::parseTarget("http://u:p@Bücher.example/a%2Fb?q=1#f");
  ASSERT_TRUE(idn.ok());
  for (const char* s : {"u", "p", "/a%2Fb", "/a/b", "q=1", "f"})
    EXPECT_TRUE(holds(idn.value().secrets, s)) << s;
}

// The port that a request goes to, for choosing its proxy.
TEST(ParseTarget, NamesThePortConnectedTo) {
  struct Case {
    const char* url;
    int port;
  };
  const std::vector<Case> cases = {
      {"https://hooks.example.com/x", 443},
      {"HTTP://u:p@Example.com:8080/", 8080},
      {"http://[::1]/", 80},
      {"https://10.0.0.1:1/", 1},
  };
  for (const Case& c : cases) {
    error::Expected<http::target> got = http::parseTarget(c.url);
    ASSERT_TRUE(got.ok()) << c.url;
    EXPECT_EQ(got.value().port, c.port) << c.url;
  }
}

// What libcurl says of a URL it cannot parse.
std::string curlURLText(const char* url) {
  std::unique_ptr<CURLU, void (*)(CURLU*)> u(curl_url(), curl_url_cleanup);
  return curl_url_strerror(curl_url_set(u.get(), CURLUPART_URL, url, CURLU_NON_SUPPORT_SCHEME));
}

TEST(ParseTarget, RefusesUnusableURLs) {
  struct Case {
    const char* url;
    std::optional<std::string> error;  // nullopt: libcurl's reason, in its own words
  };
  // A scheme that the libcurl at hand supports is named; any other is not a scheme to it.
  const std::vector<Case> cases = {
      {"hooks.example.com/services/x", "it must start with http:// or https://"},
      {"//hooks.example.com/x", "it must start with http:// or https://"},
      {"nosuch://hooks.example.com/x", "it must start with http:// or https://"},
      {"file:///etc/passwd", support::NotHttpText("file")},
      {"ftp://hooks.example.com/x", support::NotHttpText("ftp")},
      {"SMTPS://hooks.example.com/x", support::NotHttpText("smtps")},
      {"rtmpte://hooks.example.com/x", support::NotHttpText("rtmpte")},
      {"dict:/hooks.example.com/x", support::NotHttpText("dict")},
      {"gopher:hooks.example.com", support::CurlSupports("gopher")
                                       ? std::optional<std::string>()
                                       : support::NotHttpText("gopher")},
      {"ws://hooks.example.com/x", support::NotHttpText("ws")},
      {"http://", std::nullopt},
      {"http://a b/", std::nullopt},
      {"https://☃.example/services/x",
       "host name \"☃.example\" is not a valid internationalized domain name: string contains a "
       "disallowed character"},
  };
  for (const Case& c : cases) {
    error::Expected<http::target> got = http::parseTarget(c.url);
    ASSERT_FALSE(got.ok()) << c.url;
    EXPECT_EQ(got.failure().text, c.error ? *c.error : curlURLText(c.url)) << c.url;
  }
}

// Only the scheme may rise, from http to https, and the port change with it; the two URLs
// are compared in one normal form.
TEST(MovesToTls, OnlyTheSchemeAndPortChange) {
  struct Case {
    const char* from;
    const char* to;  // a redirect's target
    bool moved;
  };
  const std::vector<Case> cases = {
      {"http://h.example/hook?k=v", "https://h.example/hook?k=v", true},
      {"http://h.example:8080/hook", "https://h.example:8443/hook", true},
      {"http://h.example/hook", "https://H.Example/hook", true},
      {"http://u:p@h.example/hook", "https://h.example/hook", true},
      {"http://[::1]:80/hook", "https://[::1]:443/hook", true},
      {"http://h.example/hook", "https://h.example/hook#top", true},
      {"http://h.example/hook", "http://h.example:8080/hook", false},
      {"https://h.example/hook", "https://h.example:8443/hook", false},
      {"https://h.example/hook", "http://h.example/hook", false},
      {"http://h.example/hook", "https://other.example/hook", false},
      {"http://h.example/hook", "https://h.example/hook/", false},
      {"http://h.example/hook", "https://h.example/Hook", false},
      {"http://h.example/hook", "https://h.example/", false},
      {"http://h.example/hook?k=v", "https://h.example/hook", false},
      {"http://h.example/hook", "https://h.example/hook?k=v", false},
      {"http://h.example/hook?k=v", "https://h.example/hook?k=w", false},
      // Both compared in one normal form, as servers that re-encode a Location write it
      // (Apache) or leave it as sent (nginx's $request_uri).
      {"http://h.example/a/./hook", "https://h.example/a/./hook", true},
      {"http://h.example/a/./hook", "https://h.example/a/hook", true},
      {"http://h.example/a/b/../hook", "https://h.example/a/hook", true},
      {"http://h.example/%7euser/hook", "https://h.example/~user/hook", true},
      {"http://h.example/%7Euser/hook", "https://h.example/%7euser/hook", true},
      {"http://h.example/%41b", "https://h.example/Ab", true},
      {"http://h.example/%c3%bc", "https://h.example/%C3%BC", true},
      {"http://h.example/\xC3\xBC", "https://h.example/%C3%BC", true},
      {"http://h.example/a//hook", "https://h.example/a//hook", true},
      {"http://h.example/hook?k=%7ev", "https://h.example/hook?k=~v", true},
      {"http://H.EXAMPLE/hook", "https://h.example/hook", true},
      {"http://xn--bcher-kva.example/hook",
       "https://b\xC3\xBC"
       "cher.example/hook",
       true},
      // Reserved characters keep their meaning: encoded, they are not the same.
      {"http://h.example/a%2Fhook", "https://h.example/a/hook", false},
      {"http://h.example/hook?k=a%26b", "https://h.example/hook?k=a&b", false},
      {"http://h.example/a//hook", "https://h.example/a/hook", false},
      {"http://h.example/%7euser", "https://h.example/%7fuser", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    error::Expected<http::target> from = http::parseTarget(c.from);
    error::Expected<http::target> to = http::parseTarget(c.to, http::dotSegments::kRemoved);
    ASSERT_TRUE(from.ok() && to.ok());
    EXPECT_EQ(http::movesToTls(from.value(), to.value()), c.moved);
  }
}

TEST(ProxySecrets, HoldTheSettingAndItsCredentials) {
  std::vector<std::string> got = http::proxySecrets("user%21:pa%3Ass@proxy.example:3128");
  for (const char* s : {"user%21:pa%3Ass@proxy.example:3128", "user%21", "user!", "pa%3Ass",
                        "pa:ss", "dXNlciE6cGE6c3M=", "dXNlciUyMTpwYSUzQXNz"})
    EXPECT_TRUE(holds(got, s)) << s;
  EXPECT_TRUE(http::proxySecrets("").empty());
}

}  // namespace
