/* The floor of a delivery on the shared libcurl that the default build links: the
 * textbook POST of libcurl's own examples, with the same body, headers and certificate
 * directories as hookcast's (no bundle read), the answer's body thrown away. See
 * request.h. */
#include <curl/curl.h>

#include "request.h"

static size_t discard(char* data, size_t size, size_t count, void* user) {
  (void)data;
  (void)user;
  return size * count;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fputs("usage: curl_post URL BODY CERT_DIRS\n", stderr);
    return 2;
  }
  size_t body_size = 0;
  char* body = read_body(argv[2], &body_size);
  if (body == NULL || curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
    return 1;
  CURL* easy = curl_easy_init();
  struct curl_slist* headers = curl_slist_append(NULL, "Content-Type: application/json");
  headers = curl_slist_append(headers, "Expect:");
  if (easy == NULL || headers == NULL)
    return 1;
  curl_easy_setopt(easy, CURLOPT_URL, argv[1]);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT, 10L);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)body_size);
  curl_easy_setopt(easy, CURLOPT_CAINFO, NULL);
  curl_easy_setopt(easy, CURLOPT_CAPATH, argv[3]);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
  CURLcode rc = curl_easy_perform(easy);
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
  curl_global_cleanup();
  free(body);
  if (rc != CURLE_OK) {
    fprintf(stderr, "%s\n", curl_easy_strerror(rc));
    return 1;
  }
  return report((int)status);
}
