#include "http/exchange.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/ssl.h>
#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "http/bundle_on_demand.h"
#include "http/curl_handle.h"
#include "http/curl_memory.h"
#include "http/proxy.h"
#include "http/redact.h"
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

// What an HTTP/2 server said of a request that got no answer.
enum class refusal {
  kNone,
  kRefusedStream,  // RST_STREAM REFUSED_STREAM: not processed
  kGoAway,         // GOAWAY whose last stream id leaves the request out: not processed
  kGoAwayAfter,    // GOAWAY whose last stream id covers it: it may have been processed
};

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
  // The status of a final answer whose status line came, before its headers were whole.
  long partialStatus = 0;
  connection link = connection::kNone;
  refusal refused = refusal::kNone;
  // From libcurl's texts: the last stream id of a GOAWAY, and the stream that was cut off.
  long goAwayLast = -1;
  long cutStream = -1;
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

// The number that follows `label` in `line`, or -1.
long numberAfter(std::string_view line, std::string_view label) {
  const std::size_t at = line.find(label);
  if (at == std::string_view::npos)
    return -1;
  long n = -1;
  const char* from = line.data() + at + label.size();
  if (std::from_chars(from, line.data() + line.size(), n).ec != std::errc())
    return -1;
  return n;
}

// libcurl tells what an HTTP/2 server did to the stream in its informational texts alone:
// "received GOAWAY, error=2, last_stream=3", "HTTP/2 stream 3 was not closed cleanly ...",
// "REFUSED_STREAM, retrying a fresh connect". They are not part of its API, and are read
// here only to name a failure; none decides whether the message is sent.
int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  if (type != CURLINFO_TEXT)
    return 0;
  auto& a = *static_cast<answer*>(user);
  const std::string_view line(data, size);
  if (line.find("GOAWAY") != std::string_view::npos) {
    a.refused = refusal::kGoAway;
    a.goAwayLast = numberAfter(line, "last_stream=");
  } else if (line.find("REFUSED_STREAM") != std::string_view::npos && a.refused == refusal::kNone) {
    a.refused = refusal::kRefusedStream;
  } else if (line.find("was not closed cleanly") != std::string_view::npos) {
    a.cutStream = numberAfter(line, "stream ");
  }
  if (a.refused == refusal::kGoAway && a.cutStream > 0 && a.goAwayLast >= a.cutStream)
    a.refused = refusal::kGoAwayAfter;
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
    case refusal::kGoAwayAfter:
      return std::string(
                 "the server ended the connection (HTTP/2 GOAWAY) and may have received "
                 "the request") +
             again;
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
    if (text::StartsWithFolded(line, "location:")) {
      a.hasLocation = true;
    } else if (text::StartsWithFolded(line, "http/")) {
      a.hasLocation = false;  // the status line of a new answer after an interim one
      long status = 0;
      curl_easy_getinfo(a.easy, CURLINFO_RESPONSE_CODE, &status);
      a.partialStatus = status >= 200 ? status : 0;
    }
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

// A request needs a few descriptors at once: libcurl's own pair to wake itself, the socket,
// and for TLS the trust store's file.
constexpr int kDescriptorsNeeded = 4;

// The soft limit on open descriptors when fewer than kDescriptorsNeeded are free below
// it, otherwise 0. Counted without opening one: descriptors are taken lowest first.
long descriptorsShort() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return 0;
  int free = 0;
  for (rlim_t fd = 0; fd < limit.rlim_cur && free < kDescriptorsNeeded; ++fd) {
    if (fcntl(static_cast<int>(fd), F_GETFD) == -1)
      ++free;
  }
  return free < kDescriptorsNeeded ? static_cast<long>(limit.rlim_cur) : 0;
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

  explicit failureText(const target& webhook)
      : webhookOrigin_(webhook.origin), secrets_(webhook.secrets) {}

  void addSecrets(const std::vector<std::string>& more) {
    secrets_.insert(secrets_.end(), more.begin(), more.end());
  }

  error::Error exchange(const target& t, std::string detail) const {
    return error::Error{prefix(t) + RedactSecrets(std::move(detail), secrets_)};
  }

  const std::vector<std::string>& secrets() const { return secrets_; }

  error::Error curl(const target& t, CURLcode rc, const char* buffer) const {
    return exchange(t, describe(rc, buffer));
  }

  // A failure on the way to the webhook that was the proxy's: it is named by host and port.
  error::Error proxy(const target& t, const proxyChoice& p, CURLcode rc, const char* buffer) const {
    return error::Error{prefix(t) + "proxy " + p.endpoint + ": " +
                        RedactSecrets(describe(rc, buffer), secrets_)};
  }

 private:
  // The host of a redirect's target is the server's choice, and may be made of the
  // webhook's secrets; the webhook's own is shown as it was given.
  std::string prefix(const target& t) const {
    const std::string origin =
        t.origin == webhookOrigin_ ? t.origin : RedactSecrets(t.origin, secrets_);
    return "Post \"" + origin + "\": ";
  }

  std::string webhookOrigin_;
  std::vector<std::string> secrets_;
};

class exchange {
 public:
  exchange(const target& webhook, std::string body, std::chrono::steady_clock::time_point deadline)
      : body_(std::move(body)), deadline_(deadline), failure_(webhook) {}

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
  CURLcode setUpTrust();
  // Gives each TLS connection's store the system's bundle on demand.
  static CURLcode onSslContext(CURL* easy, void* context, void* user);
  bool proxyFailed(const target& t, CURLcode rc) const;

  // The steps of one request, each a decision of its own: whether time is left, which
  // proxy it takes, whether it needs the trust store, what its outcome ends, and where a
  // redirect goes.
  error::Status startRequest(const target& t, bool post);
  error::Status useProxyFor(const target& t);
  error::Status useTrustFor(const target& t);
  std::optional<result> endOf(const target& t, CURLcode rc);
  error::Error unanswered(const target& t, CURLcode rc);
  RefusedAnswer refused(bool whole);
  error::Status follow(target& t, bool& post, int answers);

  std::string body_;
  std::chrono::steady_clock::time_point deadline_;
  easyHandle easy_;
  headerList postHeaders_;
  char errors_[CURL_ERROR_SIZE] = {};
  answer answer_;
  proxyChoice proxy_;
  failureText failure_;
  // Where the answer's redirect points, when it is to be followed.
  std::string location_;
  // Whether the trust store has been chosen, and holds anything that could verify a
  // certificate.
  bool trustChosen_ = false;
  bool trusted_ = false;
  // The system's bundle, read only where the certificate directories lack a certificate.
  std::string bundleOnDemand_;
  std::string dirs_;
  // The origin of the last answer that came over HTTP/2, or "".
  std::string http2Origin_;
  // The limit on descriptors when too few were free as the request started, or 0.
  long descriptorLimit_ = 0;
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
  const trustStore trust = chooseTrust(io::ProcessEnv, systemLocations());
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
  ex->answer_.state = answerState::kNoMemory;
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
error::Status exchange::startRequest(const target& t, bool post) {
  if (std::chrono::steady_clock::now() >= deadline_)
    return failure_.exchange(t, std::string(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)) +
                                    " (the time limit ran out during redirects)");
  if (error::Status failed = useProxyFor(t))
    return failed;
  if (CURLcode rc = prepare(t, post); rc != CURLE_OK)
    return setUpFailure(t, rc);
  return useTrustFor(t);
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
  if (!trustChosen_) {
    if (CURLcode rc = setUpTrust(); rc != CURLE_OK)
      return setUpFailure(t, rc);
  }
  if (!trusted_)
    return failure_.exchange(t, noTrustStore());
  return std::nullopt;
}

// The outcome of a request that ends the exchange, or nothing for a redirect to follow.
std::optional<result> exchange::endOf(const target& t, CURLcode rc) {
  if (answer_.state == answerState::kNoMemory)
    throw std::bad_alloc();
  if (answer_.complete()) {
    long version = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_HTTP_VERSION, &version);
    http2Origin_ = version == CURL_HTTP_VERSION_2_0 ? t.origin : std::string();
  }
  if (answer_.state == answerState::kDelivered ||
      (rc == CURLE_OK && answer_.status >= 200 && answer_.status <= 299))
    return result(std::nullopt);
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
error::Error exchange::unanswered(const target& t, CURLcode rc) {
  if (answer_.partialStatus != 0 && answer_.state == answerState::kAwaited)
    return failure_.exchange(t, "the server's answer ended within its headers, after status " +
                                    std::to_string(answer_.partialStatus));
  // Newer libcurl refuses, after its headers, an answer whose status is below 100.
  if (rc == CURLE_OK ||
      (rc == CURLE_UNSUPPORTED_PROTOCOL && answer_.state == answerState::kStatusless))
    return failure_.exchange(t, "the server's answer ended without a final status");
  if (answer_.link != connection::kNone) {
    // libcurl sends an HTTP/2 request again only when the server refused its stream, and
    // on a connection it reused it says nothing of the refusal: it gives the connection up
    // as it does one that closed.
    if (answer_.link == connection::kResent && answer_.refused == refusal::kNone &&
        http2Origin_ == t.origin)
      answer_.refused = refusal::kRefusedStream;
    if (std::string again = notSentAgain(answer_); !again.empty())
      return failure_.exchange(t, std::move(again));
  }
  if (descriptorLimit_ != 0)
    return failure_.exchange(t, "the process ran out of file descriptors (ulimit -n is " +
                                    std::to_string(descriptorLimit_) + ")");
  return proxyFailed(t, rc) ? failure_.proxy(t, proxy_, rc, errors_)
                            : failure_.curl(t, rc, errors_);
}

RefusedAnswer exchange::refused(bool whole) {
  return RefusedAnswer{answer_.status, std::move(answer_.body), whole, failure_.secrets()};
}

// Redirects: http or https only, at most kMaxRedirectAnswers answers. A 301 says the
// webhook moved for good, and the message goes where it went, as for a 307 or 308. A 302
// or 303 goes on as a GET (a 302 after processing is how script-hosting services answer),
// but for a 302 that only moves the webhook to https, which is a server's way to TLS
// rather than an answer to the POST.
error::Status exchange::follow(target& t, bool& post, int answers) {
  if (answers >= kMaxRedirectAnswers)
    return failure_.exchange(t,
                             "stopped after " + std::to_string(kMaxRedirectAnswers) + " redirects");
  error::Expected<target> next = parseTarget(location_, dotSegments::kRemoved);
  if (!next.ok())
    return failure_.exchange(t, "redirect to an unusable URL: " + next.failure().text);
  failure_.addSecrets(next.value().secrets);
  if (answer_.status == 303 || (answer_.status == 302 && !movesToTls(t, next.value())))
    post = false;
  t = std::move(next.value());
  return std::nullopt;
}

result exchange::run(target t) {
  if (CURLcode rc = setUp(); rc != CURLE_OK)
    return setUpFailure(t, rc);
  bool post = true;
  for (int answers = 1;; ++answers) {
    if (error::Status failed = startRequest(t, post))
      return std::move(*failed);
    descriptorLimit_ = descriptorsShort();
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
  exchange ex(first.value(), std::move(body), deadline);
  return ex.run(std::move(first.value()));
}

}  // namespace http
