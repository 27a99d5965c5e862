#include "http/openssl_config.h"

#include <openssl/bio.h>
#include <openssl/conf.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "http/bounded_read.h"
#include "io/environment.h"

// The field for SIGEV_THREAD_ID's thread, which older glibc (Debian 12's) does not name: the
// member that timer_create(2) documents in its place.
#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

namespace http {
namespace {

// A file that can be read as a configuration: a regular file, or a pipe, which is read
// within the time limit.
bool isFileToRead(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode));
}

}  // namespace

std::optional<std::string> chooseOpenSSLConfig(
    bool confSet, const std::string& builtIn, const std::vector<std::string>& candidates,
    const std::function<bool(const std::string&)>& exists) {
  if (confSet)
    return std::nullopt;
  if (!builtIn.empty() && exists(builtIn))
    return builtIn;
  for (const std::string& candidate : candidates) {
    if (exists(candidate))
      return candidate;
  }
  return std::nullopt;
}

std::vector<std::string> systemOpenSSLConfigs() {
  return {"/usr/lib/ssl/openssl.cnf", "/etc/pki/tls/openssl.cnf", "/etc/ssl/openssl.cnf"};
}

namespace {

// The configuration in `text` applied as OpenSSL applies its file when it starts
// (CONF_modules_load_file_ex, with the flags libcurl would ask for), from memory instead of
// from the file: OpenSSL would open the file itself, and that could block.
void apply(const std::string& text) {
  const std::size_t size = std::min<std::size_t>(text.size(), INT_MAX);
  BIO* in = BIO_new_mem_buf(text.data(), static_cast<int>(size));
  CONF* conf = in != nullptr ? NCONF_new_ex(nullptr, nullptr) : nullptr;
  ERR_set_mark();
  long line = 0;
  // A file that does not parse is passed over, as OpenSSL passes it over.
  if (conf != nullptr && NCONF_load_bio(conf, in, &line) > 0)
    CONF_modules_load(conf, nullptr,
                      CONF_MFLAGS_DEFAULT_SECTION | CONF_MFLAGS_IGNORE_MISSING_FILE |
                          CONF_MFLAGS_IGNORE_RETURN_CODES | CONF_MFLAGS_IGNORE_ERRORS);
  ERR_pop_to_mark();
  NCONF_free(conf);
  BIO_free(in);
}

// A signal that does nothing when caught, without SA_RESTART: all it is for is the EINTR of
// the call it interrupts.
void interrupted(int) {}

// How often the signal comes again once the time limit has passed, for each call that would
// block after the one it interrupted.
constexpr long kAgainEveryNs = 5'000'000;

// `text` applied on this thread, with a timer that sends this thread a real-time signal at
// `deadline` and again every kAgainEveryNs until the applying is over: what OpenSSL opens
// itself and would wait on for ever (a pipe that no one writes to, where a file it includes
// or a module it loads should be) fails with EINTR, and OpenSSL passes over it as over a
// file it cannot open. The signal is this thread's alone and only while it applies; its
// disposition and this thread's signal mask are as they were after. False, with nothing
// applied, when no timer can be had.
bool applyInterruptedAt(const std::string& text, std::chrono::steady_clock::time_point deadline) {
  const int signo = SIGRTMIN;
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = signo;
  event.sigev_notify_thread_id = gettid();
  timer_t timer{};
  if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0)
    return false;
  struct sigaction caught {};
  caught.sa_handler = interrupted;
  sigemptyset(&caught.sa_mask);
  struct sigaction previous {};
  sigaction(signo, &caught, &previous);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signo);
  sigset_t mask;
  pthread_sigmask(SIG_UNBLOCK, &one, &mask);

  // A deadline already passed is 1 ns away, as zero would leave the timer unarmed. The
  // steady clock counts from the machine's start, so the difference cannot overflow; a
  // clock below zero is taken for a deadline too far to arm.
  using std::chrono::nanoseconds;
  const auto now = std::chrono::steady_clock::now();
  nanoseconds left{1};
  if (deadline > now)
    left = now < std::chrono::steady_clock::time_point{}
               ? nanoseconds::max()
               : std::chrono::duration_cast<nanoseconds>(deadline - now);
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
  when.it_value.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
  when.it_interval.tv_nsec = kAgainEveryNs;
  const bool armed = timer_settime(timer, 0, &when, nullptr) == 0;
  if (armed)
    apply(text);

  pthread_sigmask(SIG_BLOCK, &one, nullptr);
  timer_delete(timer);
  // A signal of the timer's still pending is taken here: under the old disposition (for a
  // real-time signal, by default, the end of the process) it must not arrive.
  const timespec no_wait{0, 0};
  for (;;) {
    const int taken = sigtimedwait(&one, nullptr, &no_wait);
    if (taken != signo && !(taken < 0 && errno == EINTR))
      break;
  }
  sigaction(signo, &previous, nullptr);
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  return armed;
}

// What applying the configuration came to, shared with the thread that applies it.
struct applying {
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  std::string text;
};

// `text` applied on a thread of its own, while this one waits for it until `deadline`:
// false when the time limit came first. A thread left waiting then ends with the process,
// which does nothing more with OpenSSL.
bool applyOnAThread(std::string text, std::chrono::steady_clock::time_point deadline) {
  auto state = std::make_shared<applying>();
  state->text = std::move(text);
  try {
    std::thread([state] {
      apply(state->text);
      // What OpenSSL keeps for this thread (its error queue) goes before the thread is
      // seen to be done, so that none of it is left behind however soon the run ends.
      OPENSSL_thread_stop();
      const std::lock_guard<std::mutex> held(state->lock);
      state->finished = true;
      state->done.notify_one();
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had (a limit on processes): applied here, as OpenSSL would.
    apply(state->text);
    return true;
  }
  std::unique_lock<std::mutex> held(state->lock);
  return state->done.wait_until(held, deadline, [&] { return state->finished; });
}

error::Status load(std::chrono::steady_clock::time_point deadline) {
  std::optional<std::string> file;
  std::string what = "OPENSSL_CONF";
  if (io::ProcessEnvIsSet("OPENSSL_CONF")) {
    file = io::ProcessEnv("OPENSSL_CONF");
  } else {
    // OpenSSL's own default is the file in the folder it was built for; a statically
    // linked OpenSSL carries the folder of the distribution it was built on, which another
    // distribution may not have.
    const std::string builtIn = std::string(X509_get_default_cert_area()) + "/openssl.cnf";
    file = chooseOpenSSLConfig(false, builtIn, systemOpenSSLConfigs(), isFileToRead);
    what = "the TLS configuration";
  }
  if (!file)
    return error::Status::Ok();
  bool missing = false;
  error::Expected<boundedFile> opened = boundedFile::open(*file, what, &missing);
  if (!opened.ok())
    return missing ? error::Status::Ok() : error::Status(opened.failure());
  if (error::Status failed = opened.value().readBy(deadline); !failed.ok())
    return failed;
  // What the file includes, and the modules it loads, OpenSSL opens itself, and may wait on
  // for ever (a pipe in their place): the time limit breaks that wait. On this thread,
  // where a timer can be had: a thread of its own costs the run more than the rest of
  // applying the configuration.
  std::string text = opened.value().takeText();
  const bool inTime = applyInterruptedAt(text, deadline)
                          ? std::chrono::steady_clock::now() < deadline
                          : applyOnAThread(std::move(text), deadline);
  if (!inTime)
    return opened.value().ranOut("applying");
  return error::Status::Ok();
}

}  // namespace

error::Status loadOpenSSLConfig(std::chrono::steady_clock::time_point deadline) {
  static std::optional<error::Status> loaded;
  if (!loaded)
    loaded = load(deadline);
  return *loaded;
}

}  // namespace http
