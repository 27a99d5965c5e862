// The time limit of one exchange.
#pragma once

#include <chrono>

namespace http {

// The time limit of an exchange when none is given.
inline constexpr std::chrono::seconds kDefaultTimeLimit{10};

// `timeout` when it is above zero, else kDefaultTimeLimit.
std::chrono::nanoseconds timeLimit(std::chrono::nanoseconds timeout);

// `now` + `limit`, held at the clock's end instead of overflowing.
std::chrono::steady_clock::time_point deadlineAfter(std::chrono::steady_clock::time_point now,
                                                    std::chrono::nanoseconds limit);

// The deadline of an exchange that starts now with the limit `timeout` (timeLimit).
std::chrono::steady_clock::time_point DeadlineFor(std::chrono::nanoseconds timeout);

// `left` in whole milliseconds for libcurl, rounded up (libcurl takes 0 as "no limit"), at
// least 1 and at most the largest long.
long limitMillis(std::chrono::nanoseconds left);

}  // namespace http
