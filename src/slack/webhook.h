// Delivery of one message to a Slack incoming webhook.
#pragma once

#include <chrono>
#include <string>

#include "error/error.h"
#include "http/time_limit.h"

namespace slack {

// The limit of one delivery when none is given.
inline constexpr std::chrono::seconds kDefaultTimeout = http::kDefaultTimeLimit;

// One delivery target, used by value.
struct WebhookClient {
  std::string URL;
  // The limit of one whole exchange; zero or negative means kDefaultTimeout.
  std::chrono::nanoseconds Timeout{0};

  // POSTs the message as JSON. Success is a 2xx answer; any other answer is an error
  // holding its status and the start of its body. Memory running out throws
  // std::bad_alloc.
  error::Status Send(std::string title, std::string text) const;
};

}  // namespace slack
