#include "slack/answer_body.h"

#include <gtest/gtest.h>

namespace {

TEST(ShownBody, TrimsRedactsThenEscapes) {
  struct Case {
    const char* name;
    std::string read;
    bool whole;
    std::vector<std::string> secrets;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"ordinary body", "  no_service\n", true, {}, "no_service"},
      {"lines and escapes", "a\r\nb\x1b[2J\t", true, {}, R"(a\r\nb\x1b[2J)"},
      // A decoded secret may hold controls: it is found before escaping changes them.
      {"secret with a line feed", "at /a\nb/c", true, {"/a\nb/c"}, "at [redacted]"},
      {"secret next to controls", "\x07/secret\x07", true, {"/secret"}, R"(\a[redacted]\a)"},
      {"cut inside a secret", "echo /servi", false, {"/services/T/B/X"}, "echo [redacted]"},
      {"whole body ending like a secret", "echo /servi", true, {"/services/T/B/X"}, "echo /servi"},
      {"cut before white space", "echo /serv  ", false, {"/serv ices"}, "echo [redacted]"},
      {"cut inside a character", "caf\xC3", false, {}, R"(caf\xc3)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(slack::shownBody(c.read, c.whole, c.secrets), c.want) << c.name;
}

}  // namespace
