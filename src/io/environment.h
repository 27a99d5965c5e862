// Reading the process's environment: the one place the program does, so that tests can
// stand in for it.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace io {

// The value of an environment variable, or nullopt when it is unset or empty.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// Looks the variable up in this process's environment.
std::optional<std::string> ProcessEnv(const char* name);

// Whether the variable is set in this process's environment, even to nothing.
bool ProcessEnvIsSet(const char* name);

}  // namespace io
