#!/usr/bin/env bash
# Runs a test program on an emulated x86-64 processor that lacks some instruction sets:
# `without_cpu_features.sh FEATURES PROGRAM [ARGS...]`, FEATURES a comma-separated list
# for qemu's -cpu option ("-avx2,-avx"). An escaper chosen without checking its own
# instruction set ends there with SIGILL. Exits 77 (skipped) where qemu-user is missing.
set -euo pipefail
features=$1
shift
qemu=$(command -v qemu-x86_64-static || command -v qemu-x86_64 || true)
if [ -z "$qemu" ]; then
  echo "skipped: no qemu-x86_64-static (Debian's qemu-user-static) to emulate the processor"
  exit 77
fi
exec "$qemu" -cpu "max,$features" "$@"
