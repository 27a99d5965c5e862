// The time limit of one exchange.
#pragma once

#include <chrono>

namespace slack {

// `timeout` when it is above zero, else the default of 10 seconds.
std::chrono::nanoseconds timeLimit(std::chrono::nanoseconds timeout);

// `now` + `limit`, held at the clock's end instead of overflowing.
std::chrono::steady_clock::time_point deadlineAfter(std::chrono::steady_clock::time_point now,
                                                    std::chrono::nanoseconds limit);

// `left` in whole milliseconds for libcurl, rounded up (libcurl takes 0 as "no limit"), at
// least 1 and at most the largest long.
long limitMillis(std::chrono::nanoseconds left);

}  // namespace slack
