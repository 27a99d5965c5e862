// The libcurl that the portable build makes is built without key logging: even when a
// process started it with SSLKEYLOGFILE set, an HTTPS transfer writes no file.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"
#include "support/test_ca.h"
#include "support/test_server.h"

namespace {

size_t discard(char*, size_t size, size_t count, void*) {
  return size * count;
}

TEST(PortableCurl, WritesNoKeyLogWhateverSSLKEYLOGFILESays) {
  const support::TempDir keys;
  ASSERT_FALSE(keys.Path().empty());
  // Before libcurl starts, which is when it would open the file.
  ASSERT_EQ(setenv("SSLKEYLOGFILE", keys.File("keys.log").c_str(), 1), 0);
  ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
  const support::TestCA ca;
  ASSERT_EQ(ca.Problem(), "");
  support::TestServer server(ca.CertFile(), ca.KeyFile());
  ASSERT_EQ(server.Problem(), "");
  server.On("/hook", support::Answer(200, "ok"));
  CURL* easy = curl_easy_init();
  ASSERT_NE(easy, nullptr);
  const std::string url = server.URL("/hook");
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_CAINFO, ca.CAFile().c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 10000L);
  EXPECT_EQ(curl_easy_perform(easy), CURLE_OK);
  curl_easy_cleanup(easy);
  curl_global_cleanup();
  unsetenv("SSLKEYLOGFILE");
  EXPECT_TRUE(std::filesystem::is_empty(keys.Path()));
}

}  // namespace
