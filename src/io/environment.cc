/*
 * Reads variables through getenv, copying each value because later environment changes may
 * invalidate the returned pointer.
 */
#include "io/environment.h"

#include <stdlib.h>

namespace io {

std::optional<std::string> ProcessEnv(const char* name) {
  const char* value = getenv(name);
  if (value == nullptr || *value == '\0')
    return std::nullopt;
  return std::string(value);
}

bool ProcessEnvIsSet(const char* name) {
  return getenv(name) != nullptr;
}

}  // namespace io
