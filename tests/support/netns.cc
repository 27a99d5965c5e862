#include "support/netns.h"

#include <errno.h>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support/slack_receiver.h"

namespace support {
namespace {

// Every lookup goes to the test's name server, with the usual wait and tries (5 seconds,
// twice): a silent server keeps a lookup waiting for seconds, as a real one would.
std::string resolvConf() {
  return "nameserver 127.0.0.1\noptions timeout:" + std::to_string(kResolverWait.count()) +
         " attempts:2\n";
}
constexpr const char* kHosts = "127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n";

std::string failed(const std::string& what) {
  return what + ": " + ::strerror(errno);
}

// The errors with which a kernel or a sandbox says that namespaces are not for this process.
bool isRefusal(int err) {
  return err == EPERM || err == EACCES || err == ENOSYS || err == EINVAL || err == ENOSPC ||
         err == EUSERS;
}

// The system's name service switch with host names looked up in the files, then by DNS,
// and nothing else (no multicast DNS, no host name of the machine).
std::string nsswitch() {
  std::ifstream in("/etc/nsswitch.conf");
  std::ostringstream out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("hosts:", 0) != 0)
      out << line << '\n';
  }
  out << "hosts: files dns\n";
  return out.str();
}

bool bringLoopbackUp() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  ifreq req{};
  ::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ::ioctl(fd, SIOCGIFFLAGS, &req) == 0;
  req.ifr_flags = static_cast<short>(req.ifr_flags | IFF_UP | IFF_RUNNING);
  ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &req) == 0;
  const int err = errno;
  ::close(fd);
  errno = err;
  return ok;
}

}  // namespace

PrivateNetwork::PrivateNetwork() {
  enter();
}

void PrivateNetwork::enter() {
  if (::geteuid() != 0) {
    refused_ = true;
    problem_ = "a private network and mount namespace needs root (uid " +
               std::to_string(::geteuid()) + ")";
    return;
  }
  if (dir_.Path().empty()) {
    problem_ = "no temporary directory for the namespace's files";
    return;
  }
  oldNet_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  oldMounts_ = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
  oldDir_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  oldRoot_ = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (oldNet_ < 0 || oldMounts_ < 0 || oldDir_ < 0 || oldRoot_ < 0) {
    problem_ = failed("opening this thread's namespaces and directory");
    return;
  }
  if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
    refused_ = isRefusal(errno);
    problem_ = failed("unshare(CLONE_NEWNET | CLONE_NEWNS)");
    return;
  }
  entered_ = true;
  // Without this the bind mounts below would show in the namespace this one was copied from.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    refused_ = errno == EPERM || errno == EACCES || errno == EINVAL;
    problem_ = failed("making the mount namespace private");
    return;
  }
  if (!bringLoopbackUp()) {
    problem_ = failed("bringing up the loopback interface");
    return;
  }
  cover("/etc/resolv.conf", resolvConf());
  cover("/etc/hosts", kHosts);
  cover("/etc/nsswitch.conf", nsswitch());
  if (!problem_.empty())
    return;
  names_ = std::make_unique<NameServer>("127.0.0.1", 53);
  if (!names_->Problem().empty())
    problem_ = "starting the name server: " + names_->Problem();
}

// A file that does not exist stays absent: the C library's defaults for it are the ones
// written here (the name server on 127.0.0.1, DNS after the files).
void PrivateNetwork::cover(const std::string& file, const std::string& content) {
  struct stat st;
  if (!problem_.empty() || ::stat(file.c_str(), &st) != 0)
    return;
  const std::string source = dir_.Write(file.substr(file.rfind('/') + 1), content);
  if (source.empty()) {
    problem_ = "writing the namespace's copy of " + file;
    return;
  }
  if (::mount(source.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) != 0)
    problem_ = failed("bind-mounting over " + file);
}

PrivateNetwork::~PrivateNetwork() {
  names_.reset();
  if (entered_) {
    // Threads this one started share its file-system state (a name lookup that was given
    // up may still run); a namespace of mounts can only be left with state of one's own.
    // Entering a namespace of mounts also makes its root this thread's root: under chroot
    // (a build root) the root it had is taken back.
    if (::unshare(CLONE_FS) != 0 || ::setns(oldMounts_, CLONE_NEWNS) != 0 ||
        ::setns(oldNet_, CLONE_NEWNET) != 0 || ::fchdir(oldRoot_) != 0 || ::chroot(".") != 0 ||
        ::fchdir(oldDir_) != 0)
      ADD_FAILURE() << failed("leaving the private network and mount namespace");
  }
  for (int fd : {oldNet_, oldMounts_, oldDir_, oldRoot_}) {
    if (fd >= 0)
      ::close(fd);
  }
}

EmptyEtc::EmptyEtc() {
  if (::mount("hookcast-etc", "/etc", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0)
    problem_ = failed("mounting a tmpfs over /etc");
}

EmptyEtc::~EmptyEtc() {
  if (problem_.empty() && ::umount2("/etc", MNT_DETACH) != 0)
    ADD_FAILURE() << failed("unmounting the tmpfs over /etc");
}

void PrivateNetworkTest::SetUp() {
  if (network_.Refused())
    GTEST_SKIP() << "not permitted here: " << network_.Problem();
  ASSERT_EQ(network_.Problem(), "");
}

void PrivateWebhookTest::SetUp() {
  PrivateNetworkTest::SetUp();
  if (IsSkipped() || HasFatalFailure())
    return;
  ASSERT_EQ(server_.Problem(), "");
  server_.On("/hook", SlackWebhook);
}

void PrivateWebhookTest::AnswerLocally(std::initializer_list<const char*> names) {
  for (const char* name : names)
    Names().Answer(name, {"127.0.0.1"});
}

}  // namespace support
