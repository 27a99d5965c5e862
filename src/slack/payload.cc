#include "slack/payload.h"

namespace slack {

payload makePayload(std::string title, std::string text) {
  (void)title;
  return payload{std::move(text), {}};
}

}  // namespace slack
