#include "http/bounded_read.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "http/time_limit.h"

namespace http {

std::string noDescriptorsText() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  return "the process ran out of file descriptors (ulimit -n is " + std::to_string(limit.rlim_cur) +
         ")";
}
namespace {

// Between two looks at the clock, so that a bundle of hundreds of megabytes on a slow disk
// is given up on near the limit.
constexpr std::size_t kChunk = 1 << 20;
// What a pipe's text starts with, doubled as it fills.
constexpr std::size_t kPipeStart = 64 << 10;

}  // namespace

boundedFile::~boundedFile() {
  if (fd_ >= 0)
    ::close(fd_);
}

boundedFile::boundedFile(boundedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      pipe_(other.pipe_),
      path_(std::move(other.path_)),
      what_(std::move(other.what_)),
      text_(std::move(other.text_)) {}

error::Expected<boundedFile> boundedFile::open(const std::string& path, std::string what,
                                               bool* missing) {
  boundedFile f;
  f.path_ = path;
  f.what_ = std::move(what);
  if (missing != nullptr)
    *missing = false;
  // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come.
  f.fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (f.fd_ < 0) {
    const int e = errno;
    // Out of descriptors, the file is there all the same: it is not to be passed over.
    if (e == EMFILE || e == ENFILE)
      return error::Error{noDescriptorsText()};
    if (missing != nullptr)
      *missing = true;
    return error::Error{"cannot read " + f.what_ + " (" + path + "): " + std::strerror(e)};
  }
  struct stat st {};
  if (::fstat(f.fd_, &st) != 0)
    return error::Error{f.what_ + " (" + path + ") is not a regular file"};
  // The null device is how a file is named that holds nothing (OPENSSL_CONF=/dev/null).
  const bool null = S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3);
  if (!(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || null))
    return error::Error{f.what_ + " (" + path + ") is not a regular file"};
  f.pipe_ = S_ISFIFO(st.st_mode);
  return f;
}

error::Error boundedFile::ranOut(const char* step) const {
  return error::Error{"the time limit ran out " + std::string(step) + " " + what_ + " (" + path_ +
                      ")"};
}

bool boundedFile::writerLeft() const {
  pollfd p{fd_, POLLIN, 0};
  // A writer may have come, written and gone since the read that found nothing: what it
  // wrote (POLLIN) is read before the pipe is taken for ended.
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) != 0 && (p.revents & POLLIN) == 0;
}

error::Status boundedFile::awaitWriter(std::chrono::steady_clock::time_point deadline) const {
  pollfd p{fd_, POLLIN, 0};
  // In steps of at most a minute, so that the wait never outgrows poll's int.
  const long ms = std::min<long>(limitMillis(deadline - std::chrono::steady_clock::now()), 60'000);
  if (::poll(&p, 1, static_cast<int>(ms)) < 0 && errno != EINTR) {
    const int e = errno;
    return error::Error{"cannot read " + what_ + " (" + path_ + "): " + std::strerror(e)};
  }
  return error::Status::Ok();
}

error::Status boundedFile::readBy(std::chrono::steady_clock::time_point deadline) {
  if (fd_ < 0)
    return error::Status::Ok();
  // A regular file's size is known, and one read more finds its end; a pipe's text grows.
  std::string text;
  std::size_t used = 0;
  if (struct stat st{}; !pipe_ && ::fstat(fd_, &st) == 0 && st.st_size >= 0)
    text.resize(static_cast<std::size_t>(st.st_size) + 1);
  for (;;) {
    if (std::chrono::steady_clock::now() >= deadline)
      return ranOut("reading");
    if (text.size() == used)
      text.resize(used + std::max(used, kPipeStart));
    const std::size_t want = std::min(text.size() - used, kChunk);
    const ssize_t got = ::read(fd_, text.data() + used, want);
    if (got > 0) {
      used += static_cast<std::size_t>(got);
      continue;
    }
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0 && (errno != EAGAIN || !pipe_)) {
      const int e = errno;
      return error::Error{"cannot read " + what_ + " (" + path_ + "): " + std::strerror(e)};
    }
    // A pipe reads as ended when it has no writer, also before its first writer came: it
    // has ended only once something came through it, or a writer came and went.
    if (got == 0 && (!pipe_ || used > 0 || writerLeft()))
      break;
    if (error::Status failed = awaitWriter(deadline); !failed.ok())
      return failed;
  }
  text.resize(used);
  text_ = std::move(text);
  ::close(fd_);
  fd_ = -1;
  return error::Status::Ok();
}

}  // namespace http
