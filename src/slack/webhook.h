// Delivery of one message to a Slack incoming webhook.
#pragma once

#include <chrono>
#include <string>

#include "error/error.h"

namespace slack {

// One delivery target, used by value.
struct WebhookClient {
  std::string URL;
  // The limit of one whole exchange; zero or negative means 10 seconds.
  std::chrono::nanoseconds Timeout{0};

  // POSTs the message as JSON. Success is a 2xx answer; any other answer is an error
  // holding its status and the start of its body.
  error::Status Send(std::string title, std::string text) const;
};

}  // namespace slack
