#include "slack/redact.h"

#include <gtest/gtest.h>

namespace {

TEST(Redact, HidesSecretsAndKeepsOneLine) {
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
      {"line one\r\nline\ttwo\n", {}, "line one  line two"},
      {"no secrets here", {"", "absent"}, "no secrets here"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(slack::redact(c.text, c.secrets), c.want) << c.text;
}

}  // namespace
