/*
 * Checks three conversions around time limits: a timeout of zero or less becomes ten seconds, the
 * time left becomes whole milliseconds of at least one, and a deadline beyond the clock's range
 * becomes its maximum.
 */
#include "http/time_limit.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

TEST(TimeLimit, DefaultsToTenSeconds) {
  const std::vector<std::pair<nanoseconds, nanoseconds>> cases = {
      {0ns, 10s}, {-1ns, 10s}, {nanoseconds::min(), 10s},
      {1ns, 1ns}, {3s, 3s},    {nanoseconds::max(), nanoseconds::max()},
  };
  for (const auto& [timeout, want] : cases)
    EXPECT_EQ(http::timeLimit(timeout), want) << timeout.count();
}

TEST(TimeLimit, MillisecondsRoundUpAndNeverReachZero) {
  const std::vector<std::pair<nanoseconds, long>> cases = {
      {nanoseconds::min(), 1},
      {-5ms, 1},
      {0ns, 1},
      {1ns, 1},
      {1ms, 1},
      {1ms + 1ns, 2},
      {10s, 10000},
      {nanoseconds::max(), static_cast<long>(nanoseconds::max().count() / 1000000 + 1)},
  };
  // 1ms + 1ns has to give 2. The largest count is no multiple of 1000000, so its result is the
  // quotient plus one.
  for (const auto& [left, want] : cases)
    EXPECT_EQ(http::limitMillis(left), want) << left.count();
}

TEST(TimeLimit, DeadlineSaturates) {
  using clock = std::chrono::steady_clock;
  clock::time_point now = clock::now();
  EXPECT_EQ(http::deadlineAfter(now, 2s), now + 2s);
  EXPECT_EQ(http::deadlineAfter(now, nanoseconds::max()), clock::time_point::max());
  EXPECT_EQ(http::deadlineAfter(clock::time_point::max() - 1s, 2s), clock::time_point::max());
  // Whether this sum saturates depends on `now`, so only the order is checked.
  EXPECT_GT(http::deadlineAfter(now, nanoseconds::max() - 1s), now);
}

}  // namespace
