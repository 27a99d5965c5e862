#include "io/stream.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "support/streams.h"

namespace {

std::atomic<int> interruptions{0};

void countInterruption(int) {
  interruptions.fetch_add(1);
}

// Runs `blocked` on a thread of its own while SIGUSR1, whose handler has no SA_RESTART,
// interrupts it `times` times, one every millisecond or two; then runs `release`, which
// lets `blocked` finish, and waits for it. The number of signals handled: fewer than sent
// where two came so close that the second found the first still pending.
int interrupting(const std::function<void()>& blocked, const std::function<void()>& release,
                 int times) {
  struct sigaction action {};
  action.sa_handler = countInterruption;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read or write fails with EINTR
  struct sigaction previous {};
  sigaction(SIGUSR1, &action, &previous);
  interruptions = 0;
  std::thread worker(blocked);
  for (int i = 0; i < times; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    pthread_kill(worker.native_handle(), SIGUSR1);
  }
  release();
  worker.join();
  sigaction(SIGUSR1, &previous, nullptr);
  return interruptions.load();
}

TEST(Transcript, KeepsTheOrderOfWritesAcrossBothStreams) {
  support::Transcript t;
  t.err().Write("a\n");
  t.out().Write("b\n");
  t.err().Write("c\n");
  EXPECT_EQ(t.Text(1), "b\n");
  EXPECT_EQ(t.Text(2), "a\nc\n");
  EXPECT_EQ(t.Merged(), "a\nb\nc\n");
  EXPECT_EQ(t.entries().size(), 3u);
}

TEST(FdOutput, WriteToAPipeWithoutReaderDoesNotRaiseSigpipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  io::FdOutput out(fds[1]);
  out.Write("nobody reads this\n");  // the process would die here if SIGPIPE got through
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
  close(fds[1]);
}

// A signal whose handler does not ask for restarting interrupts a write blocked on a full
// pipe, part-way through or before anything went: the write goes on, nothing lost or doubled.
TEST(FdOutput, AWriteInterruptedBySignalsGoesOnWithNoBytesLost) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fcntl(fds[1], F_SETPIPE_SZ, 4096);
  std::string line(1 << 20, '\0');
  for (std::size_t i = 0; i < line.size(); ++i)
    line[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
  line.back() = '\n';
  std::string got;
  const int signals = interrupting(
      [&] {
        io::FdOutput(fds[1]).Write(line);
        close(fds[1]);
      },
      [&] {
        char buffer[65536];
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
          got.append(buffer, static_cast<std::size_t>(n));
      },
      50);
  close(fds[0]);
  EXPECT_GE(signals, 10);
  EXPECT_EQ(got.size(), line.size());
  EXPECT_TRUE(got == line);
}

// The same for a read that waits on an empty pipe.
TEST(FdInput, AReadInterruptedBySignalsGoesOn) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  error::Expected<std::string> got = error::Error{"not read"};
  const int signals = interrupting([&] { got = io::FdInput(fds[0]).ReadAll(); },
                                   [&] {
                                     EXPECT_EQ(write(fds[1], "late\n", 5), 5);
                                     close(fds[1]);
                                   },
                                   20);
  close(fds[0]);
  EXPECT_GE(signals, 5);
  ASSERT_TRUE(got.ok()) << got.failure().text;
  EXPECT_EQ(got.value(), "late\n");
}

TEST(FdInput, ReadsToTheEndAndReportsFailures) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string big(300000, 'x');
  if (fork() == 0) {
    close(fds[0]);
    io::FdOutput(fds[1]).Write(big);
    _exit(0);
  }
  close(fds[1]);
  auto got = io::FdInput(fds[0]).ReadAll();
  close(fds[0]);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got.value(), big);

  int dir = open("/", O_RDONLY | O_DIRECTORY);
  auto failed = io::FdInput(dir).ReadAll();
  close(dir);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.failure().text, "read /dev/stdin: is a directory");

  auto closed = io::FdInput(-1).ReadAll();
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.failure().text, "read /dev/stdin: bad file descriptor");
}

// A regular file is read from where its offset stands, into one buffer of its size (and
// the byte of the read that finds the end), never copied to a larger one.
TEST(FdInput, ReadsTheRestOfARegularFileIntoOneBufferOfItsSize) {
  std::string content(300000, 'x');
  for (std::size_t i = 0; i < content.size(); i += 70)
    content[i] = '\n';
  for (const std::size_t at : {std::size_t{0}, std::size_t{1000}, content.size()}) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const int fd = fileno(file);
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ASSERT_EQ(lseek(fd, static_cast<off_t>(at), SEEK_SET), static_cast<off_t>(at));
    auto got = io::FdInput(fd).ReadAll();
    std::fclose(file);
    ASSERT_TRUE(got.ok()) << at;
    EXPECT_EQ(got.value(), content.substr(at)) << at;
    const std::size_t left = content.size() - at;
    if (left != 0) {
      EXPECT_EQ(got.value().capacity(), left + 1) << at;
    }
  }
}

}  // namespace
