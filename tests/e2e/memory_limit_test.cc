// Address-space limits from where the program cannot even start to where it delivers, over
// plain HTTP and over TLS: wherever memory runs out, in libcurl, in OpenSSL or in the
// program, the run says "out of memory", and never gives another reason or ends with a
// signal once the C library has started it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "support/emulation.h"
#include "support/process.h"
#include "support/test_ca.h"
#include "support/test_server.h"

namespace {

class Limits {
 public:
  Limits(std::string url, std::vector<std::string> env)
      : url_(std::move(url)), env_(std::move(env)) {}

  support::ChildResult under(long kib, const std::vector<std::string>& words) const {
    support::Invocation invocation = support::UnderAddressSpaceLimit(kib, HOOKCAST_BINARY, words);
    invocation.env.insert(invocation.env.end(), env_.begin(), env_.end());
    invocation.limit = std::chrono::milliseconds(15'000);
    return support::RunChild(invocation);
  }

  support::ChildResult deliver(long kib) const { return under(kib, {"--webhook", url_, "m"}); }

  // Whether the program's own code runs under the limit: a version request prints its line.
  bool started(long kib) const {
    const support::ChildResult r = under(kib, {"-V", "--webhook", url_, "m"});
    return r.status == 0 && r.out == HOOKCAST_VERSION_LINE "\n";
  }

  // The dynamic loader refused, or the C library's start-up ended with a signal, before the
  // program ran.
  bool beforeTheProgram(long kib, const support::ChildResult& r) const {
    return r.status == 127 || (r.signal != 0 && !started(kib));
  }

 private:
  std::string url_;
  std::vector<std::string> env_;
};

// Sweeps the limits between the highest where the program does not start and the lowest
// where it delivers, at most about 150 of them; `delivers_at` is the lowest that delivers.
void sweep(const Limits& limits, long& delivers_at) {
  auto delivered = [&](long kib) { return limits.deliver(kib).status == 0; };
  long low = 1024;
  long high = 1 << 20;
  ASSERT_FALSE(delivered(low));
  ASSERT_TRUE(delivered(high));
  while (high - low > 4) {
    const long mid = low + (high - low) / 2;
    (delivered(mid) ? high : low) = mid;
  }
  long floor = 1024;
  long top = high;
  while (top - floor > 4) {
    const long mid = floor + (top - floor) / 2;
    const support::ChildResult r = limits.deliver(mid);
    (limits.beforeTheProgram(mid, r) ? floor : top) = mid;
  }
  const long step = std::max(4L, (high - floor) / 150);
  int program_lines = 0;
  for (long kib = high; kib >= floor; kib -= step) {
    SCOPED_TRACE(std::to_string(kib) + " KiB");
    const support::ChildResult r = limits.deliver(kib);
    ASSERT_FALSE(r.killed) << "the child ran out of time";
    ASSERT_EQ(r.failure, "");
    if (limits.beforeTheProgram(kib, r))
      continue;
    EXPECT_EQ(r.signal, 0) << r.err;
    if (r.status == 0) {
      EXPECT_EQ(r.out, "ok\n");
      EXPECT_EQ(r.err, "");
      continue;
    }
    ++program_lines;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Before it, only what a shared library's start-up may write before the program runs
    // (GnuTLS, which Debian's libcurl brings in, says when its own start ran out).
    const std::size_t last = r.err.rfind('\n', r.err.size() < 2 ? 0 : r.err.size() - 2);
    const std::string before = last == std::string::npos ? "" : r.err.substr(0, last + 1);
    const std::string line = r.err.substr(before.size());
    EXPECT_TRUE(line == "out of memory\n" || line == "send failed: out of memory\n") << r.err;
    EXPECT_EQ(before.find("send failed"), std::string::npos) << r.err;
  }
  EXPECT_GT(program_lines, 0) << "no limit between " << floor << " and " << high
                              << " KiB ended inside the program";
  delivers_at = high;
}

TEST(AddressSpaceSweep, EveryFailureUnderALimitIsOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under an address-space limit";
#endif
  if (const std::string emulator = support::EmulatorOf(HOOKCAST_BINARY); !emulator.empty())
    GTEST_SKIP() << "the binary runs under " << emulator
                 << ": under the low address-space limits swept here, qemu itself fails";
  const support::TestCA ca;
  ASSERT_EQ(ca.Problem(), "");
  support::TestServer plain;
  support::TestServer tls(ca.CertFile(), ca.KeyFile());
  ASSERT_EQ(plain.Problem(), "");
  ASSERT_EQ(tls.Problem(), "");
  plain.On("/hook", support::Answer(200, "ok"));
  tls.On("/hook", support::Answer(200, "ok"));
  long plain_kib = 0;
  long tls_kib = 0;
  {
    SCOPED_TRACE("plain HTTP");
    sweep(Limits(plain.URL("/hook"), {}), plain_kib);
  }
  {
    SCOPED_TRACE("TLS");
    sweep(Limits(tls.URL("/hook"), {"SSL_CERT_FILE=" + ca.CAFile()}), tls_kib);
  }
  RecordProperty("plain_kib", std::to_string(plain_kib));
  RecordProperty("tls_kib", std::to_string(tls_kib));
}

}  // namespace
