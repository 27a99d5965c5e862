#include "http/host_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AsciiHost, ConvertsNonASCIINamesAndLeavesASCIIOnesAlone) {
  struct Case {
    std::string host, ascii;
  };
  const Case cases[] = {
      {"bücher.example", "xn--bcher-kva.example"},
      {"BÜCHER.Example", "xn--bcher-kva.example"},  // mapped to lower case
      {"faß.de", "xn--fa-hia.de"},                  // non-transitional: ß stays
      {"ＡＢＣ.example", "abc.example"},            // full-width forms mapped
      {"例え.テスト", "xn--r8jz45g.xn--zckzah"},    // every label converted
      {"ü\u3002example", "xn--tda.example"},        // an ideographic full stop
      {"münchen.de.", "xn--mnchen-3ya.de."},        // the final dot kept
      {"xn--bcher-kva.example", "xn--bcher-kva.example"},
      {"Hooks.Example.COM", "Hooks.Example.COM"},  // ASCII: unchanged, case too
      {"127.0.0.1", "127.0.0.1"},
      {"[::1]", "[::1]"},
  };
  for (const Case& c : cases) {
    error::Expected<std::string> got = http::asciiHost(c.host);
    ASSERT_TRUE(got.ok()) << c.host << ": " << got.failure().text;
    EXPECT_EQ(got.value(), c.ascii) << c.host;
  }
}

TEST(AsciiHost, RefusesNamesWithoutAnASCIIForm) {
  struct Case {
    std::string host, error;
  };
  const std::string prefix = " is not a valid internationalized domain name: ";
  const Case cases[] = {
      {"☃.example", "\"☃.example\"" + prefix + "string contains a disallowed character"},
      {"\xff.example", "\"\\xff.example\"" + prefix + "string encoding error"},
      {"a\u200db.example",
       "\"a\\u200db.example\"" + prefix + "string contains a forbidden context-j character"},
      {"0א.example", "\"0א.example\"" + prefix + "string has forbidden bi-directional properties"},
      {"-ü.example", "\"-ü.example\"" + prefix + "string start/ends with forbidden hyphen"},
      {"xn--ü.example", "\"xn--ü.example\"" + prefix + "string contains invalid punycode data"},
      {std::string(60, 'a') + "ü.example", "\"" + std::string(60, 'a') + "ü.example\"" + prefix +
                                               "punycode encoded data will be too large"},
  };
  for (const Case& c : cases) {
    error::Expected<std::string> got = http::asciiHost(c.host);
    ASSERT_FALSE(got.ok()) << c.host << " -> " << got.value();
    EXPECT_EQ(got.failure().text, "host name " + c.error);
  }
}

}  // namespace
