#include "io/stream.h"

#include "text/ascii.h"

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>

namespace io {

namespace {

// The text of a failed read, in the form "read /dev/stdin: is a directory".
std::string readFailure(int err) {
  std::string reason = strerror(err);
  if (!reason.empty())
    reason[0] = text::FoldAscii(reason[0]);
  return "read /dev/stdin: " + reason;
}

// Whether a read or write of `fd` that failed with errno is tried again: one interrupted,
// or one of a descriptor set to non-blocking (often by another process sharing it), once
// it is ready, as a blocking one would have waited, so that no bytes are lost.
bool retry(int fd, short events) {
  if (errno == EINTR)
    return true;
  if (errno != EAGAIN && errno != EWOULDBLOCK)
    return false;
  pollfd ready{fd, events, 0};
  return ::poll(&ready, 1, -1) >= 0 || errno == EINTR;
}

}  // namespace

void FdOutput::Write(std::string_view bytes) {
  // A reader that went away, or a file that reached the size limit of the process, must
  // not end it. SIGPIPE and SIGXFSZ are held back while writing and, if the write raised
  // one, taken off again; their dispositions stay as they were.
  sigset_t held;
  sigset_t previous;
  sigemptyset(&held);
  sigaddset(&held, SIGPIPE);
  sigaddset(&held, SIGXFSZ);
  pthread_sigmask(SIG_BLOCK, &held, &previous);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  int raised = 0;  // the signal that the failed write raised and that was not pending

  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && retry(fd_, POLLOUT))
      continue;
    if (n <= 0) {
      const int signo = n < 0 && errno == EPIPE ? SIGPIPE : n < 0 && errno == EFBIG ? SIGXFSZ : 0;
      if (signo != 0 && sigismember(&pending, signo) != 1)
        raised = signo;
      break;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }

  if (raised != 0) {
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, raised);
    const timespec no_wait{0, 0};
    while (sigtimedwait(&one, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

error::Expected<std::string> FdInput::ReadAll() {
  std::string data;
  // A regular file tells how much is left: room for all of it and the read that finds
  // the end, taken at once, so that the text is never copied to a larger buffer.
  struct stat st;
  if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at >= 0 && st.st_size > at) {
      const auto left = static_cast<std::uint64_t>(st.st_size - at);
      if (left >= data.max_size())
        throw std::bad_alloc();
      data.reserve(static_cast<size_t>(left + 1));
    }
  }
  // Each read goes straight into the string, in pieces small enough that the zeros the
  // string is first lengthened with are still in the cache when the read overwrites them.
  // Reserved but untouched capacity costs no memory, so a pipe's text grows by doubling.
  constexpr size_t kPiece = size_t{1} << 18;
  for (;;) {
    if (data.size() == data.capacity())
      data.reserve(data.capacity() < kPiece ? kPiece : data.capacity() * 2);
    const size_t have = data.size();
    const size_t want = std::min(kPiece, data.capacity() - have);
    data.resize(have + want);
    const ssize_t n = ::read(fd_, data.data() + have, want);
    data.resize(have + (n > 0 ? static_cast<size_t>(n) : 0));
    if (n < 0 && retry(fd_, POLLIN))
      continue;
    if (n < 0)
      return error::Error{readFailure(errno)};
    if (n == 0)
      return data;
  }
}

}  // namespace io
