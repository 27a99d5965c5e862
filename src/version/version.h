// The build strings and the version line.
#pragma once

#include <string>

namespace version {

// Set when the program is built; "dev", "none" and "unknown" when nothing sets them.
extern const char* const Version;
extern const char* const Commit;
extern const char* const Date;

// "<Version> (<Commit>, <Date>)", without a newline.
std::string String();

}  // namespace version
