#include "slack/webhook.h"

namespace slack {

error::Status WebhookClient::Send(std::string title, std::string text) const {
  (void)title;
  (void)text;
  if (URL.empty())
    return error::Error{"webhook URL is empty"};
  return error::Error{"not implemented"};
}

}  // namespace slack
