// Reading the environment variables that steer the HTTP client.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace slack {

// The value of an environment variable, or nullopt when it is unset or empty.
using envLookup = std::function<std::optional<std::string>(const char* name)>;

// Looks the variable up in this process's environment.
std::optional<std::string> processEnv(const char* name);

}  // namespace slack
