#include "slack/webhook.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "slack/answer_body.h"
#include "slack/bundle_on_demand.h"
#include "slack/curl_handle.h"
#include "slack/curl_memory.h"
#include "slack/json.h"
#include "slack/payload.h"
#include "slack/proxy.h"
#include "slack/redact.h"
#include "slack/target.h"
#include "slack/time_limit.h"
#include "slack/trust.h"
#include "text/ascii.h"
#include "version/version.h"

namespace slack {
namespace {

constexpr std::size_t kMaxErrorBody = 2048;
constexpr int kMaxRedirectAnswers = 10;

// CURLE_TOO_LARGE, by its number: libcurl 8.6 and later end a transfer with it where older
// ones ran out of room for an answer header, and a program built against older headers may
// run with a newer libcurl.
constexpr int kCurlTooLarge = 100;

bool headerTooLarge(CURLcode rc) {
  return rc == CURLE_OUT_OF_MEMORY || static_cast<int>(rc) == kCurlTooLarge;
}

bool isFollowed(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What an HTTP/2 server said of a request that it did not process.
enum class refusal { kNone, kRefusedStream, kGoAway };

// What one request of the exchange has seen so far.
struct answer {
  CURL* easy = nullptr;
  long status = 0;
  // The headers of the final (not 1xx) answer are complete.
  bool complete = false;
  // The answer is a 2xx; the transfer was stopped there on purpose.
  bool delivered = false;
  // The final answer has a Location header.
  bool located = false;
  // The answer is a redirect that may be followed: its body is read to the end so that the
  // connection can carry the next request.
  bool draining = false;
  bool outOfMemory = false;
  // The connection was ready for the request: any proxy and tunnel, and TLS, were set up.
  bool connected = false;
  // libcurl was about to send the request a second time, and was stopped.
  bool resent = false;
  refusal refused = refusal::kNone;
  // The headers of an answer ended without a status (such as 000).
  bool statusless = false;
  std::string body;
};

// libcurl sends a request again, on a new connection, when it takes the first for not
// processed: a stream the server refused, or a reused connection that closed before any
// answer. The server may well have acted on it all the same, so a second send is refused.
int onConnected(void* user, char*, char*, int, int) {
  auto& a = *static_cast<answer*>(user);
  if (a.connected) {
    a.resent = true;
    return CURL_PREREQFUNC_ABORT;
  }
  a.connected = true;
  return CURL_PREREQFUNC_OK;
}

// libcurl tells what an HTTP/2 server did to the stream in its informational texts alone.
int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  if (type != CURLINFO_TEXT)
    return 0;
  auto& a = *static_cast<answer*>(user);
  const std::string_view line(data, size);
  if (line.find("GOAWAY") != std::string_view::npos)
    a.refused = refusal::kGoAway;
  else if (line.find("REFUSED_STREAM") != std::string_view::npos && a.refused == refusal::kNone)
    a.refused = refusal::kRefusedStream;
  return 0;
}

// Why a request that had no answer was not sent again, or "" when nothing says it was
// refused.
std::string notSentAgain(const answer& a) {
  const char* again = "; it was not sent again";
  switch (a.refused) {
    case refusal::kRefusedStream:
      return std::string("the server refused the request (HTTP/2 REFUSED_STREAM)") + again;
    case refusal::kGoAway:
      return std::string("the server refused the request (HTTP/2 GOAWAY)") + again;
    case refusal::kNone:
      break;
  }
  if (a.resent)
    return std::string("the connection closed before an answer came") + again;
  return std::string();
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto& a = *static_cast<answer*>(user);
  size_t len = size * count;
  std::string_view line(data, len);
  // Trailers of a chunked body arrive here too, after the headers that count.
  if (a.complete)
    return len;
  if (line != "\r\n" && line != "\n") {
    if (text::StartsWithFolded(line, "location:"))
      a.located = true;
    else if (text::StartsWithFolded(line, "http/"))
      a.located = false;  // the status line of a new answer after an interim one
    return len;
  }
  long status = 0;
  curl_easy_getinfo(a.easy, CURLINFO_RESPONSE_CODE, &status);
  // An interim answer; the real one follows. A 101 is not one: what comes after it is
  // another protocol, and libcurl takes it as the answer, so it is reported as it is.
  if (status < 200 && status >= 100 && status != 101)
    return len;
  if (status == 0) {
    a.statusless = true;
    return len;  // no status: nothing that could be reported
  }
  a.status = status;
  a.complete = true;
  if (status == 101)
    return 0;  // there is no body to read
  if (status >= 200 && status <= 299) {
    // Delivered. The body is of no interest and may be large or slow: stop here.
    a.delivered = true;
    return 0;
  }
  a.draining = isFollowed(status) && a.located;
  return len;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto& a = *static_cast<answer*>(user);
  size_t len = size * count;
  try {
    a.body.append(data, std::min(len, kMaxErrorBody - a.body.size()));
  } catch (const std::bad_alloc&) {
    a.outOfMemory = true;
    return 0;
  }
  if (a.body.size() >= kMaxErrorBody && !a.draining)
    return 0;  // enough to report; the rest stays unread
  return len;
}

// Collects the secrets of every URL and proxy that the exchange used.
class failureText {
 public:
  static std::string describe(CURLcode rc, const char* buffer) {
    std::string detail = curl_easy_strerror(rc);
    if (std::string_view(buffer).find(detail) != std::string_view::npos)
      detail = buffer;
    else if (buffer[0] != '\0')
      detail += std::string(" (") + buffer + ")";
    return detail;
  }

  void addSecrets(const std::vector<std::string>& more) {
    secrets_.insert(secrets_.end(), more.begin(), more.end());
  }

  error::Error exchange(const target& t, std::string detail) const {
    return error::Error{"Post \"" + t.origin + "\": " + redactSecrets(std::move(detail), secrets_)};
  }

  // An answer outside 2xx, with as much of its body as may be shown. `whole` tells that
  // the body was read to its end.
  error::Error answered(const answer& a, bool whole) const {
    return error::Error{"slack webhook failed: status=" + std::to_string(a.status) +
                        " body=" + shownBody(a.body, whole, secrets_)};
  }

  error::Error curl(const target& t, CURLcode rc, const char* buffer) const {
    return exchange(t, describe(rc, buffer));
  }

  // A failure on the way to the webhook that was the proxy's: it is named by host and port.
  error::Error proxy(const target& t, const proxyChoice& p, CURLcode rc, const char* buffer) const {
    return error::Error{"Post \"" + t.origin + "\": proxy " + p.endpoint + ": " +
                        redactSecrets(describe(rc, buffer), secrets_)};
  }

 private:
  std::vector<std::string> secrets_;
};

class exchange {
 public:
  exchange(std::string body, std::chrono::steady_clock::time_point deadline)
      : body_(std::move(body)), deadline_(deadline) {}

  error::Status run(target first);

 private:
  error::Error setUpFailure(const target& t, CURLcode rc) const {
    if (rc == CURLE_OUT_OF_MEMORY || curlMemoryRanOut())
      return error::OutOfMemory();
    return failure_.curl(t, rc, errors_);
  }

  // CURLE_OK, or why the handle could not be set up.
  CURLcode setUp();
  CURLcode prepare(const target& t, bool post);
  CURLcode setUpTrust();
  // Gives each TLS connection's store the system's bundle on demand.
  static CURLcode onSslContext(CURL* easy, void* context, void* user);
  bool proxyFailed(const target& t, CURLcode rc) const;

  std::string body_;
  std::chrono::steady_clock::time_point deadline_;
  easyHandle easy_;
  headerList postHeaders_;
  char errors_[CURL_ERROR_SIZE] = {};
  answer answer_;
  proxyChoice proxy_;
  failureText failure_;
  // Whether the trust store has been chosen, and holds anything that could verify a
  // certificate.
  bool trustChosen_ = false;
  bool trusted_ = false;
  // The system's bundle, read only where the certificate directories lack a certificate.
  std::string bundleOnDemand_;
  std::string dirs_;
};

CURLcode exchange::setUp() {
  easy_.reset(curl_easy_init());
  if (!easy_ || !postHeaders_.append("Content-Type: application/json") ||
      // Never wait for a 100 Continue before sending the body.
      !postHeaders_.append("Expect:"))
    return CURLE_OUT_OF_MEMORY;
  static const std::string agent = std::string("hookcast/") + version::Version;
  CURL* h = easy_.get();
  // Every option is copied by libcurl except the error buffer and the body, which both
  // live as long as this object.
  CURLcode rc = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK)
      rc = curl_easy_setopt(h, option, value);
  };
  set(CURLOPT_ERRORBUFFER, errors_);
  set(CURLOPT_NOSIGNAL, 1L);
  // A name lookup still running when the time limit ends the transfer is left to its
  // thread instead of being waited for: the resolver may take many seconds more.
  set(CURLOPT_QUICK_EXIT, 1L);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Each target's URL is sent as it stands (see parseTarget): without this libcurl would
  // remove dot segments from the webhook's own path.
  set(CURLOPT_PATH_AS_IS, 1L);
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_USERAGENT, agent.c_str());
  set(CURLOPT_ACCEPT_ENCODING, "");
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
  set(CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
  // A proxy's answer to CONNECT must not be taken for the webhook's.
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(CURLOPT_HEADERFUNCTION, onHeader);
  set(CURLOPT_HEADERDATA, &answer_);
  set(CURLOPT_WRITEFUNCTION, onBody);
  set(CURLOPT_WRITEDATA, &answer_);
  set(CURLOPT_PREREQFUNCTION, onConnected);
  set(CURLOPT_PREREQDATA, &answer_);
  // Only for onDebug: nothing is written anywhere.
  set(CURLOPT_DEBUGFUNCTION, onDebug);
  set(CURLOPT_DEBUGDATA, &answer_);
  set(CURLOPT_VERBOSE, 1L);
  // NO_PROXY is decided by chooseProxy, by rules that libcurl knows only in part.
  set(CURLOPT_NOPROXY, "");
  return rc;
}

// The trust store is looked for only when a request of the exchange goes over TLS, to the
// webhook or to its proxy: a delivery over plain HTTP has no use for it.
CURLcode exchange::setUpTrust() {
  trustChosen_ = true;
  const trustStore trust = chooseTrust(processEnv, systemLocations());
  const char* bundle = trust.bundle ? trust.bundle->c_str() : nullptr;
  const char* dirs = trust.dirs ? trust.dirs->c_str() : nullptr;
  trusted_ = bundle != nullptr || dirs != nullptr;
  CURL* h = easy_.get();
  CURLcode rc = CURLE_OK;
  const char* eager = bundle;
  if (trust.bundleOnDemand) {
    bundleOnDemand_ = *trust.bundle;
    dirs_ = *trust.dirs;
    rc = curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, onSslContext);
    if (rc == CURLE_OK)
      rc = curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, this);
    if (rc == CURLE_OK)
      eager = nullptr;
    else if (rc == CURLE_NOT_BUILT_IN || rc == CURLE_UNKNOWN_OPTION)
      rc = CURLE_OK;  // a TLS library without the callback: the bundle is read at once
  }
  auto set = [&](CURLoption option, const char* value) {
    if (rc == CURLE_OK)
      rc = curl_easy_setopt(h, option, value);
  };
  set(CURLOPT_CAINFO, eager);
  set(CURLOPT_CAPATH, dirs);
  set(CURLOPT_PROXY_CAINFO, bundle);
  set(CURLOPT_PROXY_CAPATH, dirs);
  return rc;
}

CURLcode exchange::onSslContext(CURL*, void* context, void* user) {
  auto* ex = static_cast<exchange*>(user);
  if (addBundleOnDemand(SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(context)), ex->dirs_,
                        ex->bundleOnDemand_))
    return CURLE_OK;
  ex->answer_.outOfMemory = true;
  return CURLE_ABORTED_BY_CALLBACK;
}

CURLcode exchange::prepare(const target& t, bool post) {
  CURL* h = easy_.get();
  long limit = limitMillis(deadline_ - std::chrono::steady_clock::now());
  CURLcode rc = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK)
      rc = curl_easy_setopt(h, option, value);
  };
  set(CURLOPT_URL, t.url.c_str());
  // An empty proxy also keeps libcurl from reading the environment itself.
  set(CURLOPT_PROXY, proxy_.proxy.c_str());
  set(CURLOPT_TIMEOUT_MS, limit);
  // Without it libcurl caps connecting at its own default of 300 seconds.
  set(CURLOPT_CONNECTTIMEOUT_MS, limit);
  if (post) {
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
    set(CURLOPT_POSTFIELDS, body_.data());
    set(CURLOPT_HTTPHEADER, postHeaders_.get());
  } else {
    set(CURLOPT_HTTPGET, 1L);
    set(CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  }
  errors_[0] = '\0';
  answer_ = answer{};
  answer_.easy = h;
  return rc;
}

// Whether the request failed at the proxy, before the webhook's host was reached through it:
// libcurl connects to nothing else, so a refused connection, a name that does not resolve
// or a failed TLS handshake before a tunnel is up are the proxy's. Once the connection is
// ready, what goes wrong cannot be told apart from the webhook's doing.
bool exchange::proxyFailed(const target& t, CURLcode rc) const {
  if (proxy_.proxy.empty())
    return false;
  if (rc == CURLE_COULDNT_RESOLVE_PROXY || rc == CURLE_PROXY || rc == CURLE_COULDNT_CONNECT)
    return true;
  if (answer_.connected)
    return false;
  if (t.scheme == "http")
    return true;
  if (proxy_.socks)
    return false;
  // A 2xx answer to CONNECT: the tunnel stood, and the webhook's own TLS handshake failed.
  long tunnel = 0;
  curl_easy_getinfo(easy_.get(), CURLINFO_HTTP_CONNECTCODE, &tunnel);
  return tunnel < 200 || tunnel > 299;
}

error::Status exchange::run(target t) {
  failure_.addSecrets(t.secrets);
  bool post = true;
  if (CURLcode rc = setUp(); rc != CURLE_OK)
    return setUpFailure(t, rc);
  for (int redirects = 0;; ++redirects) {
    if (std::chrono::steady_clock::now() >= deadline_)
      return failure_.exchange(t, std::string(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)) +
                                      " (the time limit ran out during redirects)");
    error::Expected<proxyChoice> proxy = chooseProxy(t, processEnv);
    if (!proxy.ok())
      return proxy.failure();
    proxy_ = std::move(proxy.value());
    failure_.addSecrets(proxySecrets(proxy_.proxy));
    if (CURLcode rc = prepare(t, post); rc != CURLE_OK)
      return setUpFailure(t, rc);
    const bool overTls = t.scheme == "https" || text::StartsWithFolded(proxy_.proxy, "https://");
    if (overTls && !trustChosen_) {
      if (CURLcode rc = setUpTrust(); rc != CURLE_OK)
        return setUpFailure(t, rc);
    }
    if (overTls && !trusted_)
      return failure_.exchange(t, noTrustStore());
    CURLcode rc = curl_easy_perform(easy_.get());
    if (answer_.outOfMemory)
      return error::OutOfMemory();
    if (answer_.delivered || (rc == CURLE_OK && answer_.status >= 200 && answer_.status <= 299))
      return std::nullopt;
    // An allocation of libcurl's or OpenSSL's that failed is what went wrong, whatever code
    // and words they report it with ("Insufficient randomness", a decode error, a CA file
    // that could not be read).
    if (curlMemoryRanOut())
      return error::OutOfMemory();
    if (headerTooLarge(rc))
      return failure_.exchange(t, "an answer header is larger than libcurl accepts");
    // Newer libcurl refuses, after its headers, an answer whose status is below 100.
    if (!answer_.complete &&
        (rc == CURLE_OK || (rc == CURLE_UNSUPPORTED_PROTOCOL && answer_.statusless)))
      return failure_.exchange(t, "the server's answer ended without a final status");
    if (!answer_.complete && answer_.connected) {
      if (std::string refused = notSentAgain(answer_); !refused.empty())
        return failure_.exchange(t, std::move(refused));
    }
    if (!answer_.complete)
      return proxyFailed(t, rc) ? failure_.proxy(t, proxy_, rc, errors_)
                                : failure_.curl(t, rc, errors_);

    // A final answer. When reading its body failed part-way, what came is reported.
    if (!answer_.draining)
      return failure_.answered(answer_, rc == CURLE_OK);
    if (rc != CURLE_OK)
      return failure_.curl(t, rc, errors_);
    char* location = nullptr;
    if (curl_easy_getinfo(easy_.get(), CURLINFO_REDIRECT_URL, &location) != CURLE_OK ||
        location == nullptr)
      return failure_.answered(answer_, answer_.body.size() < kMaxErrorBody);
    if (redirects + 1 >= kMaxRedirectAnswers)
      return failure_.exchange(
          t, "stopped after " + std::to_string(kMaxRedirectAnswers) + " redirects");
    error::Expected<target> next = parseTarget(location, dotSegments::kRemoved);
    if (!next.ok())
      return failure_.exchange(t, "redirect to an unusable URL: " + next.failure().text);
    failure_.addSecrets(next.value().secrets);
    // A 301 or 302 that only moves the webhook to https is a server's way to TLS, not an
    // answer to the POST: the message goes on as a 307 or 308 would take it.
    const bool toTls = answer_.status != 303 && movesToTls(t, next.value());
    if ((answer_.status == 301 || answer_.status == 302 || answer_.status == 303) && !toTls)
      post = false;
    t = std::move(next.value());
  }
}

error::Status send(const WebhookClient& client, std::string title, std::string text) {
  auto deadline = deadlineAfter(std::chrono::steady_clock::now(), timeLimit(client.Timeout));
  error::Expected<payload> shaped = makePayload(std::move(title), std::move(text));
  if (!shaped.ok())
    return shaped.failure();
  error::Expected<std::string> body = WriteJSON(std::move(shaped.value()));
  if (!body.ok())
    return body.failure();
  error::Expected<target> first = parseTarget(client.URL);
  if (!first.ok())
    return error::Error{"invalid webhook URL: " + first.failure().text};
  // Only here: a run that sends nothing never starts libcurl or reads TLS settings.
  const CURLcode init = startCurl();
  if (init == CURLE_OUT_OF_MEMORY || (init != CURLE_OK && curlMemoryRanOut()))
    return error::OutOfMemory();
  if (init != CURLE_OK)
    return error::Error{std::string("cannot start libcurl: ") + curl_easy_strerror(init)};
  exchange ex(std::move(body.value()), deadline);
  return ex.run(std::move(first.value()));
}

}  // namespace

error::Status WebhookClient::Send(std::string title, std::string text) const {
  if (URL.empty())
    return error::Error{"webhook URL is empty"};
  try {
    return send(*this, std::move(title), std::move(text));
  } catch (const std::bad_alloc&) {
    return error::OutOfMemory();
  }
}

}  // namespace slack
