#!/usr/bin/env bash
# --version and a usage error end before libcurl or OpenSSL is initialised: neither opens
# the OpenSSL configuration, the trust store or the CA bundle. Skips (77) without strace.
set -u
binary=$1

. "$(dirname "$0")/strace_setup.sh"
# A URL in the environment, so that the only reason to stop early is the one under test.
export SLACK_WEBHOOK_URL=https://127.0.0.1:9/services/x

failed=0
# check NAME STATUS ARGS...: runs the binary with ARGS, expects STATUS and no TLS file.
check() {
  local name=$1 want=$2
  shift 2
  timeout 20 strace -f -qq -e trace=%file -o "$work/$name" "$binary" "$@" </dev/null \
    >"$work/$name.out" 2>&1
  local status=$?
  if [ "$status" -ne "$want" ]; then
    echo "$name: exit status $status, want $want"
    cat "$work/$name.out"
    failed=1
  fi
  if ! grep -q execve "$work/$name"; then
    echo "$name: nothing traced"
    failed=1
  fi
  if grep -E 'openssl\.cnf|/etc/ssl/|/usr/lib/ssl/|ca-certificates|ca-bundle' "$work/$name"; then
    echo "$name: opened TLS configuration or certificates (above)"
    failed=1
  fi
}

check version 0 --version
check short_version 0 -V hello
check bad_option 2 --no-such-option hello
check bad_timeout 2 --timeout x hello
exit $failed
