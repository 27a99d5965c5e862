/*
 * Turns a timeout into a deadline on the steady clock, and a remaining time into a millisecond
 * count, clamping both at the end of their range.
 */
#include "http/time_limit.h"

#include <limits>

namespace http {

std::chrono::nanoseconds timeLimit(std::chrono::nanoseconds timeout) {
  return timeout > std::chrono::nanoseconds::zero() ? timeout : kDefaultTimeLimit;
}

std::chrono::steady_clock::time_point deadlineAfter(std::chrono::steady_clock::time_point now,
                                                    std::chrono::nanoseconds limit) {
  using clock = std::chrono::steady_clock;
  auto room = std::chrono::duration_cast<std::chrono::nanoseconds>(clock::time_point::max() - now);
  // Compared with the room left before anything is added, since overflow of the signed count would
  // be undefined.
  if (limit >= room)
    return clock::time_point::max();
  return now + std::chrono::duration_cast<clock::duration>(limit);
}

std::chrono::steady_clock::time_point DeadlineFor(std::chrono::nanoseconds timeout) {
  return deadlineAfter(std::chrono::steady_clock::now(), timeLimit(timeout));
}

long limitMillis(std::chrono::nanoseconds left) {
  using rep = std::chrono::nanoseconds::rep;
  if (left <= std::chrono::nanoseconds::zero())
    return 1;
  // The remainder is tested instead of adding 999999 first, which could overflow: 1500000 ns gives
  // 1 + 1 = 2.
  rep ms = left.count() / 1000000 + (left.count() % 1000000 != 0 ? 1 : 0);
  if (ms > std::numeric_limits<long>::max())
    return std::numeric_limits<long>::max();
  return static_cast<long>(ms);
}

}  // namespace http
