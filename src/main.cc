/*
 * Passes the arguments to cli::Run, whose result becomes the exit status.
 */
#include "cli/cli.h"

int main(int argc, char** argv) {
  return cli::Run(argc, argv);
}
