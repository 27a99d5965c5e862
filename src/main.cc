#include <cstdlib>

#include "cli/cli.h"

// Under AddressSanitizer the process ends as usual, so that LeakSanitizer sees what the
// run left behind.
#if defined(__SANITIZE_ADDRESS__)
#define HOOKCAST_FULL_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOOKCAST_FULL_EXIT 1
#endif
#endif

int main(int argc, char** argv) {
  const int status = cli::Run(argc, argv);
#ifndef HOOKCAST_FULL_EXIT
  // The run is over: its lines are written, unbuffered, and what it held (memory, libcurl's
  // and OpenSSL's state) goes with the process. Nothing is left to do but end it with the
  // run's status, without destructors or exit handlers, of this program's or its libraries'.
  std::_Exit(status);
#endif
  return status;
}
