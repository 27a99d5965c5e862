#include "options/shown.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

TEST(ShownValue, KeepsOnlySchemeHostAndPortOfURLsAndSecrets) {
  struct Case {
    const char* name;
    std::string_view value;
    std::vector<std::string_view> secrets;
    std::string_view shown;
  };
  const Case cases[] = {
      {"no URL", "1e3", {}, "1e3"},
      {"an empty value", "", {"hooks.example/T/B/X"}, ""},
      {"a webhook URL", "https://hooks.example/services/T0/B0/SECRET", {}, "https://hooks.example"},
      {"the port stays", "http://127.0.0.1:8080/hook?k=v#f", {}, "http://127.0.0.1:8080"},
      {"user information goes",
       "https://user:pass@hooks.example:443/x",
       {},
       "https://hooks.example:443"},
      {"the scheme in any case", "HTTPS://Hooks.Example/SECRET", {}, "HTTPS://Hooks.Example"},
      {"a query without a path", "https://h?token=SECRET", {}, "https://h"},
      {"a backslash taken for a slash", "https://h\\services\\SECRET", {}, "https://h"},
      {"other slashes", "https:/h/SECRET", {}, "https:/h"},
      {"inside a word", "---https://h/SECRET", {}, "---https://h"},
      {"up to a space",
       "see https://h/SECRET or http://i/SECRET2 now",
       {},
       "see https://h or http://i now"},
      {"a scheme with no authority", "http:", {}, "http:"},
      {"not a URL scheme", "httpx://h/path", {}, "httpx://h/path"},
      {"an https URL's parts but no scheme",
       "hooks.example/services/T0/B0/X",
       {},
       "hooks.example/services/T0/B0/X"},
      {"a secret without a scheme",
       "x hooks.example/services/T0/B0/X y",
       {"hooks.example/services/T0/B0/X"},
       "x hooks.example y"},
      {"a secret in another case",
       "HOOKS.EXAMPLE/SERVICES/T0/B0/X",
       {"hooks.example/services/T0/B0/X"},
       "HOOKS.EXAMPLE"},
      {"a secret of another scheme",
       "ftp://u:p@files.example/secret",
       {"ftp://u:p@files.example/secret"},
       "ftp://files.example"},
      {"a secret twice", "a/b=a/b", {"a/b"}, "a=a"},
      {"a secret that holds a space", "https://h/a b/c", {"https://h/a b/c"}, "https://h"},
      {"an empty secret changes nothing", "abc", {""}, "abc"},
      {"controls and other bytes stay", "\x1b[2J\xff", {}, "\x1b[2J\xff"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(options::shownValue(c.value, c.secrets), c.shown) << c.name;
}

}  // namespace
