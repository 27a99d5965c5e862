#include "slack/webhook.h"

#include <utility>
#include <variant>

#include "http/exchange.h"
#include "http/time_limit.h"
#include "slack/answer_body.h"
#include "slack/payload.h"

namespace slack {

error::Status WebhookClient::Send(std::string title, std::string text) const {
  if (URL.empty())
    return error::Error{"webhook URL is empty"};
  const auto deadline = http::DeadlineFor(Timeout);
  // The payload, and the message with it, is gone before the exchange starts.
  std::string body = WriteJSON(makePayload(std::move(title), std::move(text)));
  http::Outcome posted = http::Post(URL, std::move(body), deadline);
  if (auto* failed = std::get_if<error::Error>(&posted))
    return std::move(*failed);
  // An answer outside 2xx, with as much of its body as may be shown.
  if (const auto* a = std::get_if<http::RefusedAnswer>(&posted))
    return error::Error{"slack webhook failed: status=" + std::to_string(a->status) +
                        " body=" + shownBody(a->body, a->whole, a->secrets)};
  return error::Status::Ok();  // delivered
}

}  // namespace slack
