/*
 * Turns getenv's pointer into an owned string, which a later setenv cannot change.
 */
#include "slack/environment.h"

#include <stdlib.h>

namespace slack {

std::optional<std::string> processEnv(const char* name) {
  const char* value = getenv(name);
  if (value == nullptr || *value == '\0')
    return std::nullopt;
  return std::string(value);
}

}  // namespace slack
