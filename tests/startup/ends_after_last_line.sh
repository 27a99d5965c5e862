#!/usr/bin/env bash
# Once its last line is written, the process ends with the run's status and runs no clean-up:
# an exit handler of a library loaded into it (here with LD_PRELOAD) never runs, after a
# delivery, a failed one or a version line alike. What the last line says and the status
# are those of the run.
set -u
binary=$1
probe=$2

if ! ldd "$binary" >/dev/null 2>&1; then
  echo "the binary is statically linked: LD_PRELOAD cannot load the probe into it"
  exit 77
fi
failed=0
# check NAME STATUS OUT ARGS...: runs the binary with the probe loaded.
check() {
  local name=$1 want=$2 out=$3
  shift 3
  local got err status
  err=$(mktemp)
  got=$(LD_PRELOAD=$probe timeout 20 "$binary" "$@" </dev/null 2>"$err")
  status=$?
  if [ "$status" -ne "$want" ]; then
    echo "$name: exit status $status, want $want"
    failed=1
  fi
  if [ "$got" != "$out" ]; then
    echo "$name: standard output '$got', want '$out'"
    failed=1
  fi
  if grep -q 'exit handlers ran' "$err"; then
    echo "$name: exit handlers ran after the last line:"
    cat "$err"
    failed=1
  fi
  rm -f "$err"
}

check version 0 "$("$binary" --version)" --version
check closed_port 1 "" --timeout 5 --webhook http://127.0.0.1:9/services/x hello
check closed_port_tls 1 "" --timeout 5 --webhook https://127.0.0.1:9/services/x hello
check bad_option 2 "$("$binary" --no-such-option 2>/dev/null)" --no-such-option
exit $failed
