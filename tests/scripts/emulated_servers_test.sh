#!/usr/bin/env bash
# The real Apache and nginx of the webhook tests start and redirect in the namespaces that
# `scripts/test --arch aarch64` runs the suite in (run_emulated: a user namespace that maps
# root alone, with a binfmt_misc and a loopback-only network of its own), here with the
# machine's own build of the test, which the kernel runs without qemu. Skipped, saying why,
# where those namespaces cannot be made.
# Usage: emulated_servers_test.sh <source directory> <slack_webhook_test executable>
set -euo pipefail
source=$1 binary=$2
. "$source/scripts/lib/cross.sh"

if ! why=$(run_emulated aarch64 true 2>&1); then
  echo "skipped: run_emulated's namespaces cannot be made here: $why" >&2
  exit 77
fi
timeout 120 bash -c '. "$1/scripts/lib/cross.sh"; shift; run_emulated aarch64 "$@"' \
  emulated_servers_test "$source" "$binary" \
  --gtest_filter=Webhook.RealServersMovingToHttpsKeepTheMessage
