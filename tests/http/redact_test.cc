#include "http/redact.h"

#include <gtest/gtest.h>

namespace {

TEST(Redact, HidesSecretsAndChangesNothingElse) {
  struct Case {
    std::string text;
    std::vector<std::string> secrets;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"Unsupported proxy syntax in 'http://u:secret@[x'",
       {"http://u:secret@[x", "secret"},
       "Unsupported proxy syntax in '[redacted]'"},
      // The longer secret goes first, so no piece of it is left over.
      {"at /a/bcdef/g", {"bcdef", "/a/bcdef/g"}, "at [redacted]"},
      {"token token", {"token"}, "[redacted] [redacted]"},
      {"short ab cd", {"ab", "cd"}, "short ab cd"},
      // The shortest length that is redacted, and one byte less.
      {"user abcd xyz", {"abcd", "xyz"}, "user [redacted] xyz"},
      // Controls are escaped where the line that shows the text is finished.
      {"line one\r\nline\ttwo\n", {}, "line one\r\nline\ttwo\n"},
      {"no secrets here", {"", "absent"}, "no secrets here"},
      // A server may echo a secret in another case, or its encoding in other hex digits.
      {"no route to /t0abcdef/secrettoken1234xyz",
       {"/T0ABCDEF/SECRETTOKEN1234XYZ"},
       "no route to [redacted]"},
      {"Host: SecretToken1234Xyz.invalid", {"secrettoken1234xyz"}, "Host: [redacted].invalid"},
      {"q=%c3%bc%2fsecret", {"\xC3\xBC/secret"}, "q=[redacted]"},
      {"K\xC3\x9CHL", {"k\xC3\xBChl"}, "K\xC3\x9CHL"},  // ASCII case only
  };
  for (const Case& c : cases)
    EXPECT_EQ(http::RedactSecrets(c.text, c.secrets), c.want) << c.text;
}

TEST(Redact, HidesASecretThatTheCutEnded) {
  struct Case {
    std::string text;
    std::vector<std::string> secrets;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"echo /services/T", {"/services/T/B"}, "echo [redacted]"},
      {"echo /ser", {"/services/T/B"}, "echo [redacted]"},
      {"echo /se", {"/services/T/B"}, "echo /se"},
      {"echo abc", {"abc"}, "echo abc"},
      // The whole secret at the end is a piece of it too.
      {"echo abcd", {"abcd"}, "echo [redacted]"},
      // The longest piece wins, whichever secret it begins.
      {"x=hookuser:pa", {"user:pass", "hookuser:pass"}, "x=[redacted]"},
      {"secret inside, not at the end", {"secret"}, "secret inside, not at the end"},
      {"", {"abcd"}, ""},
      {"echo /SERVICES/t", {"/services/T/B"}, "echo [redacted]"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(http::RedactCutSecret(c.text, c.secrets), c.want) << c.text;
}

}  // namespace
