#include "http/exchange.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "http/bounded_read.h"
#include "http/bundle_on_demand.h"
#include "http/curl_handle.h"
#include "http/curl_internals.h"
#include "http/curl_memory.h"
#include "http/name_lookup.h"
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

bool isFollowed(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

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

// What libcurl's callbacks have seen of one transfer so far.
struct progress {
  CURL* easy = nullptr;
  answerState state = answerState::kAwaited;
  long status = 0;
  // The headers of the answer read so far have a Location header.
  bool hasLocation = false;
  // The status of a final answer whose status line came, before its headers were whole.
  long partialStatus = 0;
  // How far the connection got, and what an HTTP/2 server said of the stream.
  connection link = connection::kNone;
  h2Signals h2;
  // The start of the answer's body, as far as it is shown.
  std::string body;
  // A socket could not be opened for want of a file descriptor.
  bool noDescriptor = false;
};

bool complete(answerState s) {
  return s != answerState::kAwaited && s != answerState::kStatusless;
}

// What one transfer with libcurl gave: all that the exchange decides on.
struct transfer {
  CURLcode code = CURLE_OK;
  // libcurl's description of a failure: its words for the code and its error buffer.
  std::string detail;
  // The answer as the callbacks saw it, and what became of the connection.
  progress seen;
  // Where a redirect to be followed points, or nullopt.
  std::optional<std::string> location;
  // The answer came over HTTP/2; a proxy's answer to CONNECT.
  bool http2 = false;
  long tunnel = 0;
  // Too few file descriptors were free as the transfer started.
  bool fewDescriptors = false;
};

// libcurl sends a request again, on a new connection, when it takes the first for not
// processed: a stream the server refused, or a reused connection that closed before any
// answer. The server may well have acted on it all the same, so a second send is refused.
int onConnected(void* user, char*, char*, int, int) {
  auto& p = *static_cast<progress*>(user);
  if (p.link != connection::kNone) {
    p.link = connection::kResent;
    return CURL_PREREQFUNC_ABORT;
  }
  p.link = connection::kReady;
  return CURL_PREREQFUNC_OK;
}

// A socket as libcurl opens one itself, with a note when the descriptors ran out: libcurl
// reports that as a connection that failed.
curl_socket_t onOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
  const curl_socket_t fd = socket(address->family, address->socktype, address->protocol);
  if (fd == CURL_SOCKET_BAD && (errno == EMFILE || errno == ENFILE))
    static_cast<progress*>(user)->noDescriptor = true;
  return fd;
}

int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  if (type == CURLINFO_TEXT)
    static_cast<progress*>(user)->h2.read(std::string_view(data, size));
  return 0;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto& p = *static_cast<progress*>(user);
  size_t len = size * count;
  std::string_view line(data, len);
  // Trailers of a chunked body arrive here too, after the headers that count.
  if (complete(p.state))
    return len;
  if (line != "\r\n" && line != "\n") {
    if (text::StartsWithFolded(line, "location:")) {
      p.hasLocation = true;
    } else if (text::StartsWithFolded(line, "http/")) {
      p.hasLocation = false;  // the status line of a new answer after an interim one
      long status = 0;
      curl_easy_getinfo(p.easy, CURLINFO_RESPONSE_CODE, &status);
      p.partialStatus = status >= 200 ? status : 0;
    }
    return len;
  }
  long status = 0;
  curl_easy_getinfo(p.easy, CURLINFO_RESPONSE_CODE, &status);
  // An interim answer; the real one follows. A 101 is not one: what comes after it is
  // another protocol, and libcurl takes it as the answer, so it is reported as it is.
  if (status < 200 && status >= 100 && status != 101)
    return len;
  if (status == 0) {
    p.state = answerState::kStatusless;
    return len;  // no status: nothing that could be reported
  }
  p.status = status;
  if (status == 101) {
    p.state = answerState::kFinal;
    return 0;  // there is no body to read
  }
  if (status >= 200 && status <= 299) {
    // Delivered. The body is of no interest and may be large or slow: stop here.
    p.state = answerState::kDelivered;
    return 0;
  }
  p.state = isFollowed(status) && p.hasLocation ? answerState::kRedirect : answerState::kFinal;
  return len;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto& p = *static_cast<progress*>(user);
  size_t len = size * count;
  // No exception may cross libcurl: memory running out is noted and the transfer ended.
  try {
    p.body.append(data, std::min(len, kMaxAnswerBody - p.body.size()));
  } catch (const std::bad_alloc&) {
    p.state = answerState::kNoMemory;
    return 0;
  }
  if (p.body.size() >= kMaxAnswerBody && p.state != answerState::kRedirect)
    return 0;  // enough to report; the rest stays unread
  return len;
}

// libcurl's description of a failure: its words for the code, with its error buffer's
// when they say more.
std::string describe(CURLcode rc, const char* buffer) {
  std::string detail = curl_easy_strerror(rc);
  if (std::string_view(buffer).find(detail) != std::string_view::npos)
    detail = buffer;
  else if (buffer[0] != '\0')
    detail += std::string(" (") + buffer + ")";
  return detail;
}

// A request needs a few descriptors at once: libcurl's own pair to wake itself, the socket,
// and for TLS the trust store's file.
constexpr int kDescriptorsNeeded = 4;

// Whether fewer than kDescriptorsNeeded are free below the soft limit on open descriptors.
// Counted without opening one: descriptors are taken lowest first.
bool fewDescriptors() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return false;
  int free = 0;
  for (rlim_t fd = 0; fd < limit.rlim_cur && free < kDescriptorsNeeded; ++fd) {
    if (fcntl(static_cast<int>(fd), F_GETFD) == -1)
      ++free;
  }
  return free < kDescriptorsNeeded;
}

// One easy handle, set up once and used for each request of the exchange, so that a
// request after a redirect can go out on the connection of the one before.
class curlTransfers {
 public:
  explicit curlTransfers(std::string body) : body_(std::move(body)) {}

  // CURLE_OK, or why the handle could not be set up (errors() may say more).
  CURLcode setUp();
  // Hands one request to the handle, POST or GET, within `limitMs`; CURLE_OK or why it
  // could not.
  CURLcode prepare(const target& to, bool post, const proxyChoice& proxy, long limitMs);
  // Has each TLS connection's store filled from the run's certificates, which outlive the
  // handle.
  CURLcode useCertificates(runCertificates& trust) {
    return useRunCertificates(easy_.get(), trust);
  }
  transfer perform();
  // Looks the request's names up where libcurl would not look them up as the C library
  // does, and hands it the addresses; the failure that ends the request, if any.
  std::optional<lookupFailure> pin(const target& t, const proxyChoice& proxy,
                                   std::chrono::steady_clock::time_point deadline) {
    return pinAddresses(easy_.get(), pins_, t, proxy, deadline);
  }
  const char* errors() const { return errors_; }

 private:
  // The body and the error buffer live as long as the handle: libcurl keeps pointers to
  // them, where it copies every other option.
  std::string body_;
  easyHandle easy_;
  headerList postHeaders_;
  // The addresses of the request's names, where they are looked up before libcurl starts.
  headerList pins_;
  char errors_[CURL_ERROR_SIZE] = {};
  progress progress_;
};

CURLcode curlTransfers::setUp() {
  easy_.reset(curl_easy_init());
  if (!easy_ || !postHeaders_.append("Content-Type: application/json") ||
      // Never wait for a 100 Continue before sending the body.
      !postHeaders_.append("Expect:"))
    return CURLE_OUT_OF_MEMORY;
  static const std::string agent = std::string("hookcast/") + version::Version;
  optionSetter set{easy_.get()};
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
  set(CURLOPT_HEADERDATA, &progress_);
  set(CURLOPT_WRITEFUNCTION, onBody);
  set(CURLOPT_WRITEDATA, &progress_);
  set(CURLOPT_PREREQFUNCTION, onConnected);
  set(CURLOPT_PREREQDATA, &progress_);
  set(CURLOPT_OPENSOCKETFUNCTION, onOpenSocket);
  set(CURLOPT_OPENSOCKETDATA, &progress_);
  // Only for onDebug: nothing is written anywhere.
  set(CURLOPT_DEBUGFUNCTION, onDebug);
  set(CURLOPT_DEBUGDATA, &progress_);
  set(CURLOPT_VERBOSE, 1L);
  // NO_PROXY is decided by chooseProxy, by rules that libcurl knows only in part.
  set(CURLOPT_NOPROXY, "");
  return set.rc;
}

CURLcode curlTransfers::prepare(const target& to, bool post, const proxyChoice& proxy,
                                long limitMs) {
  optionSetter set{easy_.get()};
  set(CURLOPT_URL, to.url.c_str());
  // An empty proxy also keeps libcurl from reading the environment itself.
  set(CURLOPT_PROXY, proxy.proxy.c_str());
  set(CURLOPT_TIMEOUT_MS, limitMs);
  // Without it libcurl caps connecting at its own default of 300 seconds.
  set(CURLOPT_CONNECTTIMEOUT_MS, limitMs);
  if (post) {
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
    set(CURLOPT_POSTFIELDS, body_.data());
    set(CURLOPT_HTTPHEADER, postHeaders_.get());
  } else {
    set(CURLOPT_HTTPGET, 1L);
    set(CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  }
  errors_[0] = '\0';
  progress_ = progress{};
  progress_.easy = easy_.get();
  return set.rc;
}

transfer curlTransfers::perform() {
  transfer t;
  t.fewDescriptors = fewDescriptors();
  t.code = curl_easy_perform(easy_.get());
  if (t.code != CURLE_OK)
    t.detail = describe(t.code, errors_);
  t.seen = std::move(progress_);
  t.seen.easy = nullptr;  // the record outlives nothing of libcurl's
  CURL* h = easy_.get();
  long version = 0;
  curl_easy_getinfo(h, CURLINFO_HTTP_VERSION, &version);
  t.http2 = version == CURL_HTTP_VERSION_2_0;
  curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &t.tunnel);
  char* location = nullptr;
  if (t.seen.state == answerState::kRedirect &&
      curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr)
    t.location = location;
  return t;
}

// The failure texts of the exchange: the origin of the request and a description, with
// the secrets of every URL and proxy that the exchange used replaced.
class failureText {
 public:
  explicit failureText(const target& webhook)
      : webhookOrigin_(webhook.origin), secrets_(webhook.secrets) {}

  void addSecrets(const std::vector<std::string>& more) {
    secrets_.insert(secrets_.end(), more.begin(), more.end());
  }

  const std::vector<std::string>& secrets() const { return secrets_; }

  error::Error exchange(const target& t, std::string detail) const {
    return error::Error{prefix(t) + RedactSecrets(std::move(detail), secrets_)};
  }

  // A failure on the way to the webhook that was the proxy's: it is named by host and port.
  error::Error proxy(const target& t, const proxyChoice& p, std::string detail) const {
    return error::Error{prefix(t) + "proxy " + p.endpoint + ": " +
                        RedactSecrets(std::move(detail), secrets_)};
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

// Why a request that had no answer was not sent again, or "" when nothing says it was
// refused. `reusedHttp2` tells that the connection it went on carried HTTP/2 before.
std::string notSentAgain(const transfer& t, bool reusedHttp2) {
  const char* why = nullptr;
  if (t.seen.h2.goAwayAfter())
    why = "the server ended the connection (HTTP/2 GOAWAY) and may have received the request";
  else if (t.seen.h2.goAway)
    why = "the server refused the request (HTTP/2 GOAWAY)";
  else if (t.seen.h2.refusedStream || (t.seen.link == connection::kResent && reusedHttp2))
    why = "the server refused the request (HTTP/2 REFUSED_STREAM)";
  else if (t.seen.link == connection::kResent)
    why = "the connection closed before an answer came";
  return why == nullptr ? std::string() : std::string(why) + "; it was not sent again";
}

// Whether the request failed at the proxy, before the webhook's host was reached through it:
// libcurl connects to nothing else, so a refused connection, a name that does not resolve
// or a failed TLS handshake before a tunnel is up are the proxy's. Once the connection is
// ready, what goes wrong cannot be told apart from the webhook's doing.
bool proxyFailed(const target& to, const proxyChoice& proxy, const transfer& t) {
  if (proxy.proxy.empty())
    return false;
  if (t.code == CURLE_COULDNT_RESOLVE_PROXY || t.code == CURLE_PROXY ||
      t.code == CURLE_COULDNT_CONNECT)
    return true;
  if (t.seen.link != connection::kNone)
    return false;
  if (to.scheme == "http")
    return true;
  if (proxy.socks)
    return false;
  // A 2xx answer to CONNECT: the tunnel stood, and the webhook's own TLS handshake failed.
  return t.tunnel < 200 || t.tunnel > 299;
}

// A redirect to follow: the next request's target and whether it is a POST.
struct redirect {
  target to;
  bool post = true;
};

// What follows a request: the outcome that ends the exchange, or the next request.
using step = std::variant<Outcome, redirect>;

// The loop over redirects and proxies: each request takes what is left of the time
// limit, a proxy chosen for its URL and, when it goes over TLS, the trust store; what
// comes of it is decided on the record of its transfer.
class exchange {
 public:
  exchange(const target& webhook, std::string body, std::chrono::steady_clock::time_point deadline)
      : curl_(std::move(body)), deadline_(deadline), failure_(webhook) {}

  Outcome run(target t);

 private:
  error::Error setUpFailure(const target& t, CURLcode rc) const {
    if (rc == CURLE_OUT_OF_MEMORY || curlMemoryRanOut())
      throw std::bad_alloc();
    return failure_.exchange(t, describe(rc, curl_.errors()));
  }

  std::optional<Outcome> start(const target& t, bool post, bool first, proxyChoice& proxy);
  error::Status setUpTrust(const target& t);
  step decide(const target& t, bool post, const proxyChoice& proxy, const transfer& got,
              int answers);
  error::Error unanswered(const target& t, const proxyChoice& proxy, const transfer& got) const;
  RefusedAnswer refused(const transfer& got, bool whole) const {
    return RefusedAnswer{got.seen.status, got.seen.body, whole, failure_.secrets()};
  }

  // The certificates of the run, chosen once a request goes over TLS; declared before
  // curl_, so that they outlive its handle's connections.
  std::optional<runCertificates> trust_;
  curlTransfers curl_;
  std::chrono::steady_clock::time_point deadline_;
  failureText failure_;
  // The origin of the last answer that came over HTTP/2, or "".
  std::string http2Origin_;
};

// The trust store is looked for only when a request of the exchange goes over TLS, to the
// webhook or to its proxy: a delivery over plain HTTP has no use for it, nor for OpenSSL's
// configuration.
error::Status exchange::setUpTrust(const target& t) {
  if (error::Status failed = startTls(deadline_); !failed.ok())
    return failure_.exchange(t, std::move(failed.failure().text));
  trustStore store = chooseTrust(io::ProcessEnv, systemLocations());
  const char* name = store.bundleNamed ? "SSL_CERT_FILE" : "the system's CA bundle";
  trust_.emplace(std::move(store), name, deadline_);
  if (!trust_->trusted())
    return error::Status::Ok();
  if (error::Status failed = trust_->prepare(); !failed.ok())
    return failure_.exchange(t, std::move(failed.failure().text));
  if (CURLcode rc = curl_.useCertificates(*trust_); rc != CURLE_OK)
    return setUpFailure(t, rc);
  return error::Status::Ok();
}

// Readies the request, or the outcome that ends the exchange before it is sent. The trust
// store is read before the request's share of the time limit is taken, since its reading
// uses it.
std::optional<Outcome> exchange::start(const target& t, bool post, bool first, proxyChoice& proxy) {
  auto timedOut = [&] {
    return failure_.exchange(t, std::string(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)) +
                                    (first ? " (the time limit ran out before the request was sent)"
                                           : " (the time limit ran out during redirects)"));
  };
  if (std::chrono::steady_clock::now() >= deadline_)
    return timedOut();
  error::Expected<proxyChoice> chosen = chooseProxy(t, io::ProcessEnv);
  if (!chosen.ok())
    return chosen.failure();
  proxy = std::move(chosen.value());
  failure_.addSecrets(proxySecrets(proxy.proxy));
  const bool overTls = t.scheme == "https" || text::StartsWithFolded(proxy.proxy, "https://");
  if (overTls) {
    if (!trust_) {
      if (error::Status failed = setUpTrust(t); !failed.ok())
        return std::move(failed.failure());
    }
    if (!trust_->trusted())
      return failure_.exchange(t, noTrustStore());
  }
  const auto left = deadline_ - std::chrono::steady_clock::now();
  if (left <= left.zero())
    return timedOut();
  if (CURLcode rc = curl_.prepare(t, post, proxy, limitMillis(left)); rc != CURLE_OK)
    return setUpFailure(t, rc);
  if (std::optional<lookupFailure> lost = curl_.pin(t, proxy, deadline_)) {
    std::string detail = describe(lost->code, lost->detail.c_str());
    return lost->atProxy ? failure_.proxy(t, proxy, std::move(detail))
                         : failure_.exchange(t, std::move(detail));
  }
  return std::nullopt;
}

// Redirects: http or https only, at most kMaxRedirectAnswers answers. A 301 says the
// webhook moved for good, and the message goes where it went, as for a 307 or 308. A 302
// or 303 goes on as a GET (a 302 after processing is how script-hosting services answer),
// but for a 302 that only moves the webhook to https, which is a server's way to TLS
// rather than an answer to the POST.
step exchange::decide(const target& t, bool post, const proxyChoice& proxy, const transfer& got,
                      int answers) {
  if (got.seen.state == answerState::kNoMemory || (trust_ && trust_->noMemory()))
    throw std::bad_alloc();
  if (complete(got.seen.state))
    http2Origin_ = got.http2 ? t.origin : std::string();
  if (got.seen.state == answerState::kDelivered ||
      (got.code == CURLE_OK && got.seen.status >= 200 && got.seen.status <= 299))
    return Outcome{Delivered{}};
  // A certificate file that could not be read in time, or at all, is why the handshake
  // failed.
  if (trust_ && trust_->failure())
    return Outcome{failure_.exchange(t, trust_->failure()->text)};
  // An allocation of libcurl's or OpenSSL's that failed is what went wrong, whatever code
  // and words they report it with ("Insufficient randomness", a decode error, a CA file
  // that could not be read).
  if (curlMemoryRanOut())
    throw std::bad_alloc();
  if (headerTooLarge(got.code))
    return Outcome{failure_.exchange(t, "an answer header is larger than libcurl accepts")};
  if (!complete(got.seen.state))
    return Outcome{unanswered(t, proxy, got)};
  // A final answer. When reading its body failed part-way, what came is reported.
  if (got.seen.state != answerState::kRedirect)
    return Outcome{refused(got, got.code == CURLE_OK)};
  if (got.code != CURLE_OK)
    return Outcome{failure_.exchange(t, got.detail)};
  if (!got.location)
    return Outcome{refused(got, got.seen.body.size() < kMaxAnswerBody)};
  if (answers >= kMaxRedirectAnswers)
    return Outcome{failure_.exchange(
        t, "stopped after " + std::to_string(kMaxRedirectAnswers) + " redirects")};
  error::Expected<target> next = parseTarget(*got.location, dotSegments::kRemoved);
  if (!next.ok())
    return Outcome{failure_.exchange(t, "redirect to an unusable URL: " + next.failure().text)};
  failure_.addSecrets(next.value().secrets);
  if (got.seen.status == 303 || (got.seen.status == 302 && !movesToTls(t, next.value())))
    post = false;
  return redirect{std::move(next.value()), post};
}

// Why a request had no final answer.
error::Error exchange::unanswered(const target& t, const proxyChoice& proxy,
                                  const transfer& got) const {
  if (got.seen.partialStatus != 0 && got.seen.state == answerState::kAwaited)
    return failure_.exchange(t, "the server's answer ended within its headers, after status " +
                                    std::to_string(got.seen.partialStatus));
  // Newer libcurl refuses, after its headers, an answer whose status is below 100.
  if (got.code == CURLE_OK ||
      (got.code == CURLE_UNSUPPORTED_PROTOCOL && got.seen.state == answerState::kStatusless))
    return failure_.exchange(t, "the server's answer ended without a final status");
  if (got.seen.link != connection::kNone) {
    if (std::string again = notSentAgain(got, http2Origin_ == t.origin); !again.empty())
      return failure_.exchange(t, std::move(again));
  }
  // A failed connection is put down to the descriptors only when a socket could not be
  // had; any other failure, such as a trust store file that could not be opened, when too
  // few were free at the start.
  if (got.seen.noDescriptor || (got.fewDescriptors && got.code != CURLE_COULDNT_CONNECT))
    return failure_.exchange(t, noDescriptorsText());
  return proxyFailed(t, proxy, got) ? failure_.proxy(t, proxy, got.detail)
                                    : failure_.exchange(t, got.detail);
}

Outcome exchange::run(target t) {
  if (CURLcode rc = curl_.setUp(); rc != CURLE_OK)
    return setUpFailure(t, rc);
  bool post = true;
  for (int answers = 1;; ++answers) {
    proxyChoice proxy;
    if (std::optional<Outcome> end = start(t, post, answers == 1, proxy))
      return std::move(*end);
    step s = decide(t, post, proxy, curl_.perform(), answers);
    if (auto* end = std::get_if<Outcome>(&s))
      return std::move(*end);
    redirect& r = std::get<redirect>(s);
    t = std::move(r.to);
    post = r.post;
  }
}

}  // namespace

Outcome Post(const std::string& url, std::string body,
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
  if (error::Status failed = checkResolverFiles(); !failed.ok())
    return error::Error{"Post \"" + first.value().origin + "\": " + failed.failure().text};
  exchange ex(first.value(), std::move(body), deadline);
  return ex.run(std::move(first.value()));
}

}  // namespace http
