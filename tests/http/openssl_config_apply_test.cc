// Applying OpenSSL's configuration, in a process of its own, as it is applied once in a
// process: a wait on a file the configuration includes is broken off at the time limit by
// a signal, and the signal is left as the caller had it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "http/curl_memory.h"
#include "support/env.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

volatile sig_atomic_t caught = 0;
void count(int) {
  caught = caught + 1;
}

// Opens `pipe` for writing, and so lets a reader waiting on it go, once `after` has passed,
// unless the test ends first: the bound of a test whose wait is not broken off.
class Release {
 public:
  Release(std::string pipe, std::chrono::milliseconds after)
      : thread_([this, pipe = std::move(pipe), after] {
          std::unique_lock<std::mutex> held(lock_);
          if (done_.wait_for(held, after, [this] { return over_; }))
            return;
          const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          if (fd >= 0)
            ::close(fd);
        }) {}
  ~Release() {
    {
      const std::lock_guard<std::mutex> held(lock_);
      over_ = true;
    }
    done_.notify_one();
    thread_.join();
  }

 private:
  std::mutex lock_;
  std::condition_variable done_;
  bool over_ = false;
  std::thread thread_;
};

TEST(ApplyingOpenSSLConfig, EndsAtTheTimeLimitAndLeavesTheSignalAsTheCallerHadIt) {
  const support::TempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  const std::string pipe = dir.File("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  const std::string conf = dir.Write(
      "including.cnf", "openssl_conf = openssl_init\n.include " + pipe + "\n[openssl_init]\n");
  ASSERT_NE(conf, "");
  const support::ScopedEnv env("OPENSSL_CONF", conf);

  // The caller's own handler for the signal, restarting what it interrupts, and the signal
  // blocked on this thread.
  const int signo = SIGRTMIN;
  struct sigaction own {};
  own.sa_handler = count;
  sigemptyset(&own.sa_mask);
  sigaddset(&own.sa_mask, SIGUSR1);
  own.sa_flags = SA_RESTART;
  struct sigaction previous {};
  ASSERT_EQ(sigaction(signo, &own, &previous), 0);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signo);
  sigset_t unblocked;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &one, &unblocked), 0);

  ASSERT_EQ(http::startCurl(), CURLE_OK);
  const auto start = std::chrono::steady_clock::now();
  error::Status status = error::Status::Ok();
  {
    const Release release(pipe, 10s);
    status = http::startTls(start + 300ms);
  }
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.failure().text, "the time limit ran out applying OPENSSL_CONF (" + conf + ")");
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 8s);

  struct sigaction now {};
  ASSERT_EQ(sigaction(signo, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, count);
  EXPECT_EQ(now.sa_flags & (SA_RESTART | SA_SIGINFO | SA_RESETHAND | SA_NODEFER), SA_RESTART);
  EXPECT_EQ(sigismember(&now.sa_mask, SIGUSR1), 1);
  sigset_t mask;
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &mask), 0);
  EXPECT_EQ(sigismember(&mask, signo), 1);
  sigset_t pending;
  ASSERT_EQ(sigpending(&pending), 0);
  EXPECT_EQ(sigismember(&pending, signo), 0);
  // No timer is left: unblocked for ten times the timer's interval, the signal does not come.
  ASSERT_EQ(pthread_sigmask(SIG_UNBLOCK, &one, nullptr), 0);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(caught, 0);

  pthread_sigmask(SIG_SETMASK, &unblocked, nullptr);
  sigaction(signo, &previous, nullptr);
}

}  // namespace
