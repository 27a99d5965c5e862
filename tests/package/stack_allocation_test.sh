#!/usr/bin/env bash
# hookcast's own code admits no stack allocation of a size known only at run time (a
# variable-length array, alloca): the warning options every target of the project takes
# make each an error, so that no such allocation enters where -fstack-protector does not
# guard it (AArch64 with GCC before the fix of CVE-2023-4039).
# Usage: stack_allocation_test.sh <C++ compiler> <the project's warning options...>
set -euo pipefail
compiler=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
# compile NAME EXPECTED SOURCE: EXPECTED is "ok", or the option that must refuse SOURCE,
# compiled (the check of alloca runs past the parse) with the project's warning options.
compile() {
  local name=$1 expected=$2 out
  printf '%s\n' "$3" >"$work/$name.cc"
  if out=$("$compiler" -std=c++20 "${options[@]}" -c -o "$work/$name.o" "$work/$name.cc" 2>&1); then
    [ "$expected" = ok ] || {
      echo "$name: compiled, though $expected should refuse it"
      failed=1
    }
  elif [ "$expected" = ok ] || ! grep -qF -- "$expected" <<<"$out"; then
    echo "$name: $out"
    failed=1
  fi
}
options=("$@")
compile fixed ok 'int f(int n) { int a[4] = {n}; return a[0]; }'
compile vla -Werror=vla 'int f(int n) { int a[n]; a[0] = n; return a[0]; }'
compile alloca -Werror=alloca '#include <alloca.h>
int f(int n) { char* p = static_cast<char*>(alloca(static_cast<unsigned>(n))); p[0] = 0; return p[0]; }'
exit $failed
