/*
 * Binds the build strings to build-time macros and joins them, as in "dev (none, unknown)".
 */
#include "version/version.h"

#include "version_strings.h"

namespace version {

const char* const Version = HOOKCAST_BUILD_VERSION;
const char* const Commit = HOOKCAST_BUILD_COMMIT;
const char* const Date = HOOKCAST_BUILD_DATE;

std::string String() {
  return std::string(Version) + " (" + Commit + ", " + Date + ")";
}

}  // namespace version
