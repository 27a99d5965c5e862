#include "http/exchange.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "http/bundle_on_demand.h"
#include "http/curl_handle.h"
#include "http/curl_memory.h"
#include "http/proxy.h"
#include "http/redact.h"
#include "http/resolver_files.h"
#include "http/target.h"
#include "http/time_limit.h"
#include "http/trust.h"
#include "text/ascii.h"
#include "version/version.h"

namespace http {
namespace {

constexpr int kMaxRedirectAnswers = 10;

// CURLE_TOO_LARGE, by its number: libcurl 8.6 and later end a transfer with it where older
// ones ran out of room for an answer header, and a program built against older headers may
// run with a newer libcurl.
constexpr int kCurlTooLarge = 100;

bool headerTooLarge(CURLcode rc) {
  return rc == CURLE_OUT_OF_MEMORY || static_cast<int>(rc) == kCurlTooLarge;
}

using result = error::Expected<std::optional<RefusedAnswer>>;

bool isFollowed(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What an HTTP/2 server said of a request that it did not process.
enum class refusal { kNone, kRefusedStream, kGoAway };

// Where the answer to one request stands.
enum class answerState {
  kAwaited,     // no final (not 1xx) answer yet
  kStatusless,  // the headers of an answer ended without a status (such as 000)
  kDelivered,   // a 2xx; the transfer was stopped there on purpose
  kFinal,       // any other final answer, its body read as far as it is shown
  // A redirect that may be followed: its body is read to the end so that the connection
  // can carry the next request.
  kRedirect,
  kNoMemory,  // memory ran out keeping the body or reading the bundle
};

// How far the connection for one request got.
enum class connection {
  kNone,
  kReady,   // any proxy and tunnel, and TLS, were set up
  kResent,  // libcurl was about to send the request a second time, and was stopped
};

// What one request of the exchange has seen so far.
struct answer {
  CURL* easy = nullptr;
  answerState state = answerState::kAwaited;
  long status = 0;
  // The headers of the answer read so far have a Location header.
  bool hasLocation = false;
  connection link = connection::kNone;
  refusal refused = refusal::kNone;
  std::string body;

  // The headers of the final answer are complete.
  bool complete() const {
    return state != answerState::kAwaited && state != answerState::kStatusless;
  }
};

// libcurl sends a request again, on a new connection, when it takes the first for not
// processed: a stream the server refused, or a reused connection that closed before any
// answer. The server may well have acted on it all the same, so a second send is refused.
int onConnected(void* user, char*, char*, int, int) {
  auto& a = *static_cast<answer*>(user);
  if (a.link != connection::kNone) {
    a.link = connection::kResent;
    return CURL_PREREQFUNC_ABORT;
  }
  a.link = connection::kReady;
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
  if (a.link == connection::kResent)
    return std::string("the connection closed before an answer came") + again;
  return std::string();
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto& a = *static_cast<answer*>(user);
  size_t len = size * count;
  std::string_view line(data, len);
  // Trailers of a chunked body arrive here too, after the headers that count.
  if (a.complete())
    return len;
  if (line != "\r\n" && line != "\n") {
    if (text::StartsWithFolded(line, "location:"))
      a.hasLocation = true;
    else if (text::StartsWithFolded(line, "http/"))
      a.hasLocation = false;  // the status line of a new answer after an interim one
    return len;
  }
  long status = 0;
  curl_easy_getinfo(a.easy, CURLINFO_RESPONSE_CODE, &status);
  // An interim answer; the real one follows. A 101 is not one: what comes after it is
  // another protocol, and libcurl takes it as the answer, so it is reported as it is.
  if (status < 200 && status >= 100 && status != 101)
    return len;
  if (status == 0) {
    a.state = answerState::kStatusless;
    return len;  // no status: nothing that could be reported
  }
  a.status = status;
  if (status == 101) {
    a.state = answerState::kFinal;
    return 0;  // there is no body to read
  }
  if (status >= 200 && status <= 299) {
    // Delivered. The body is of no interest and may be large or slow: stop here.
    a.state = answerState::kDelivered;
    return 0;
  }
  a.state = isFollowed(status) && a.hasLocation ? answerState::kRedirect : answerState::kFinal;
  return len;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto& a = *static_cast<answer*>(user);
  size_t len = size * count;
  // No exception may cross libcurl: memory running out is noted and the transfer ended.
  try {
    a.body.append(data, std::min(len, kMaxAnswerBody - a.body.size()));
  } catch (const std::bad_alloc&) {
    a.state = answerState::kNoMemory;
    return 0;
  }
  if (a.body.size() >= kMaxAnswerBody && a.state != answerState::kRedirect)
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
    return error::Error{"Post \"" + t.origin + "\": " + RedactSecrets(std::move(detail), secrets_)};
  }

  const std::vector<std::string>& secrets() const { return secrets_; }

  error::Error curl(const target& t, CURLcode rc, const char* buffer) const {
    return exchange(t, describe(rc, buffer));
  }

  // A failure on the way to the webhook that was the proxy's: it is named by host and port.
  error::Error proxy(const target& t, const proxyChoice& p, CURLcode rc, const char* buffer) const {
    return error::Error{"Post \"" + t.origin + "\": proxy " + p.endpoint + ": " +
                        RedactSecrets(describe(rc, buffer), secrets_)};
  }

 private:
  std::vector<std::string> secrets_;
};

class exchange {
 public:
  exchange(std::string body, std::chrono::steady_clock::time_point deadline)
      : body_(std::move(body)), deadline_(deadline) {}

  result run(target first);

 private:
  error::Error setUpFailure(const target& t, CURLcode rc) const {
    if (rc == CURLE_OUT_OF_MEMORY || curlMemoryRanOut())
      throw std::bad_alloc();
    return failure_.curl(t, rc, errors_);
  }

  // CURLE_OK, or why the handle could not be set up.
  CURLcode setUp();
  CURLcode prepare(const target& t, bool post);
  error::Status setUpTrust(const target& t);
  bool proxyFailed(const target& t, CURLcode rc) const;

  // The steps of one request, each a decision of its own: whether time is left, which
  // proxy it takes, whether it needs the trust store, what its outcome ends, and where a
  // redirect goes.
  error::Status startRequest(const target& t, bool post, bool first);
  error::Status useProxyFor(const target& t);
  error::Status useTrustFor(const target& t);
  std::optional<result> endOf(const target& t, CURLcode rc);
  error::Error unanswered(const target& t, CURLcode rc) const;
  RefusedAnswer refused(bool whole);
  error::Status follow(target& t, bool& post, int answers);

  std::string body_;
  std::chrono::steady_clock::time_point deadline_;
  // The certificates of the run, chosen once a request goes over TLS; they outlive the
  // handle's connections.
  std::optional<runCertificates> trust_;
  easyHandle easy_;
  headerList postHeaders_;
  char errors_[CURL_ERROR_SIZE] = {};
  answer answer_;
  proxyChoice proxy_;
  failureText failure_;
  // Where the answer's redirect points, when it is to be followed.
  std::string location_;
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
// webhook or to its proxy: a delivery over plain HTTP has no use for it, nor for OpenSSL's
// configuration.
error::Status exchange::setUpTrust(const target& t) {
  if (error::Status failed = startTls(deadline_))
    return failure_.exchange(t, std::move(failed->text));
  trustStore store = chooseTrust(io::ProcessEnv, systemLocations());
  const char* name = store.bundleNamed ? "SSL_CERT_FILE" : "the system's CA bundle";
  trust_.emplace(std::move(store), name, deadline_);
  if (!trust_->trusted())
    return std::nullopt;
  if (error::Status failed = trust_->prepare())
    return failure_.exchange(t, std::move(failed->text));
  if (CURLcode rc = useRunCertificates(easy_.get(), *trust_); rc != CURLE_OK)
    return setUpFailure(t, rc);
  return std::nullopt;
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
  if (answer_.link != connection::kNone)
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

// Each request of the exchange takes what is left of the time limit, a proxy chosen for
// its URL and, when it goes over TLS, the trust store.
error::Status exchange::startRequest(const target& t, bool post, bool first) {
  if (std::chrono::steady_clock::now() >= deadline_)
    return failure_.exchange(t, std::string(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)) +
                                    (first ? " (the time limit ran out before the request was sent)"
                                           : " (the time limit ran out during redirects)"));
  if (error::Status failed = useProxyFor(t))
    return failed;
  // The trust store before the request's share of the time limit, which its reading uses.
  if (error::Status failed = useTrustFor(t))
    return failed;
  if (CURLcode rc = prepare(t, post); rc != CURLE_OK)
    return setUpFailure(t, rc);
  return std::nullopt;
}

error::Status exchange::useProxyFor(const target& t) {
  error::Expected<proxyChoice> proxy = chooseProxy(t, io::ProcessEnv);
  if (!proxy.ok())
    return proxy.failure();
  proxy_ = std::move(proxy.value());
  failure_.addSecrets(proxySecrets(proxy_.proxy));
  return std::nullopt;
}

error::Status exchange::useTrustFor(const target& t) {
  const bool overTls = t.scheme == "https" || text::StartsWithFolded(proxy_.proxy, "https://");
  if (!overTls)
    return std::nullopt;
  if (!trust_) {
    if (error::Status failed = setUpTrust(t))
      return failed;
  }
  if (!trust_->trusted())
    return failure_.exchange(t, noTrustStore());
  return std::nullopt;
}

// The outcome of a request that ends the exchange, or nothing for a redirect to follow.
std::optional<result> exchange::endOf(const target& t, CURLcode rc) {
  if (answer_.state == answerState::kNoMemory || (trust_ && trust_->noMemory()))
    throw std::bad_alloc();
  if (answer_.state == answerState::kDelivered ||
      (rc == CURLE_OK && answer_.status >= 200 && answer_.status <= 299))
    return result(std::nullopt);
  // A certificate file that could not be read in time, or at all, is why the handshake
  // failed.
  if (trust_ && trust_->failure())
    return result(failure_.exchange(t, trust_->failure()->text));
  // An allocation of libcurl's or OpenSSL's that failed is what went wrong, whatever code
  // and words they report it with ("Insufficient randomness", a decode error, a CA file
  // that could not be read).
  if (curlMemoryRanOut())
    throw std::bad_alloc();
  if (headerTooLarge(rc))
    return result(failure_.exchange(t, "an answer header is larger than libcurl accepts"));
  if (!answer_.complete())
    return result(unanswered(t, rc));
  // A final answer. When reading its body failed part-way, what came is reported.
  if (answer_.state != answerState::kRedirect)
    return result(refused(rc == CURLE_OK));
  if (rc != CURLE_OK)
    return result(failure_.curl(t, rc, errors_));
  char* location = nullptr;
  if (curl_easy_getinfo(easy_.get(), CURLINFO_REDIRECT_URL, &location) != CURLE_OK ||
      location == nullptr)
    return result(refused(answer_.body.size() < kMaxAnswerBody));
  location_ = location;
  return std::nullopt;
}

// Why a request had no final answer.
error::Error exchange::unanswered(const target& t, CURLcode rc) const {
  // Newer libcurl refuses, after its headers, an answer whose status is below 100.
  if (rc == CURLE_OK ||
      (rc == CURLE_UNSUPPORTED_PROTOCOL && answer_.state == answerState::kStatusless))
    return failure_.exchange(t, "the server's answer ended without a final status");
  if (answer_.link != connection::kNone) {
    if (std::string again = notSentAgain(answer_); !again.empty())
      return failure_.exchange(t, std::move(again));
  }
  return proxyFailed(t, rc) ? failure_.proxy(t, proxy_, rc, errors_)
                            : failure_.curl(t, rc, errors_);
}

RefusedAnswer exchange::refused(bool whole) {
  return RefusedAnswer{answer_.status, std::move(answer_.body), whole, failure_.secrets()};
}

// Redirects: http or https only, at most kMaxRedirectAnswers answers; a 301, 302 or 303
// goes on as a GET, but for a 301 or 302 that only moves the webhook to https, which is a
// server's way to TLS rather than an answer to the POST, and goes on as a 307 or 308 does.
error::Status exchange::follow(target& t, bool& post, int answers) {
  if (answers >= kMaxRedirectAnswers)
    return failure_.exchange(t,
                             "stopped after " + std::to_string(kMaxRedirectAnswers) + " redirects");
  error::Expected<target> next = parseTarget(location_, dotSegments::kRemoved);
  if (!next.ok())
    return failure_.exchange(t, "redirect to an unusable URL: " + next.failure().text);
  failure_.addSecrets(next.value().secrets);
  const bool toTls = answer_.status != 303 && movesToTls(t, next.value());
  if ((answer_.status == 301 || answer_.status == 302 || answer_.status == 303) && !toTls)
    post = false;
  t = std::move(next.value());
  return std::nullopt;
}

result exchange::run(target t) {
  failure_.addSecrets(t.secrets);
  if (CURLcode rc = setUp(); rc != CURLE_OK)
    return setUpFailure(t, rc);
  bool post = true;
  for (int answers = 1;; ++answers) {
    if (error::Status failed = startRequest(t, post, answers == 1))
      return std::move(*failed);
    const CURLcode rc = curl_easy_perform(easy_.get());
    if (std::optional<result> end = endOf(t, rc))
      return std::move(*end);
    if (error::Status failed = follow(t, post, answers))
      return std::move(*failed);
  }
}

}  // namespace

result Post(const std::string& url, std::string body,
            std::chrono::steady_clock::time_point deadline) {
  error::Expected<target> first = parseTarget(url);
  if (!first.ok())
    return error::Error{"invalid webhook URL: " + first.failure().text};
  // Only here: a run that sends nothing never starts libcurl or reads TLS settings.
  const CURLcode init = startCurl();
  if (init == CURLE_OUT_OF_MEMORY || (init != CURLE_OK && curlMemoryRanOut()))
    throw std::bad_alloc();
  if (init != CURLE_OK)
    return error::Error{std::string("cannot start libcurl: ") + curl_easy_strerror(init)};
  if (error::Status failed = checkResolverFiles())
    return error::Error{"Post \"" + first.value().origin + "\": " + failed->text};
  exchange ex(std::move(body), deadline);
  return ex.run(std::move(first.value()));
}

}  // namespace http
