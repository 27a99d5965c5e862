#include "cli/cli.h"

namespace cli {

int Run(int argc, const char* const* argv) {
  (void)argc;
  (void)argv;
  return 0;
}

}  // namespace cli
