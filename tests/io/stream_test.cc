#include "io/stream.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(Transcript, KeepsTheOrderOfWritesAcrossBothStreams) {
  io::Transcript t;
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

// A regular file is read from where its offset stands, into one buffer with room to spare
// for the JSON body, which is then built in that buffer without a second one.
TEST(FdInput, ReadsTheRestOfARegularFileWithRoomForItsBody) {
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
    EXPECT_GE(got.value().capacity(), left + left / 16) << at;
  }
}

}  // namespace
