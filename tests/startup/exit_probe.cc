// Loaded into hookcast with LD_PRELOAD: an exit handler of a library, as libcrypto
// registers one for OPENSSL_cleanup, that says on standard error that it ran.
#include <stdlib.h>
#include <unistd.h>

namespace {

void onExit() {
  static const char kLine[] = "exit handlers ran\n";
  (void)!::write(2, kLine, sizeof kLine - 1);
}

__attribute__((constructor)) void registerOnExit() {
  ::atexit(onExit);
}

}  // namespace
