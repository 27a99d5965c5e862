/*
 * Compares text::Base64 with a table of known encodings that covers both lengths of padding, no
 * padding and the whole alphabet.
 */
#include "text/base64.h"

#include <gtest/gtest.h>

namespace {

TEST(Base64, EncodesWithPaddingAsRfc4648Shows) {
  struct Case {
    std::string_view in, out;
  };
  // The alphabet case starts with a zero byte, so its length is given explicitly. Its 48 bytes are
  // 384 bits, which make 64 sextets and no padding.
  const Case cases[] = {
      // The test vectors of RFC 4648, section 10.
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      // Every sextet of the alphabet, and bytes above 0x7f.
      {std::string_view(
           "\x00\x10\x83\x10\x51\x87\x20\x92\x8b\x30\xd3\x8f\x41\x14\x93\x51\x55\x97\x61\x96\x9b"
           "\x71\xd7\x9f\x82\x18\xa3\x92\x59\xa7\xa2\x9a\xab\xb2\xdb\xaf\xc3\x1c\xb3\xd3\x5d\xb7"
           "\xe3\x9e\xbb\xf3\xdf\xbf",
           48),
       "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"},
      {"hookuser:hookpass", "aG9va3VzZXI6aG9va3Bhc3M="},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text::Base64(c.in), c.out) << c.in;
}

}  // namespace
