#!/usr/bin/env bash
# A failure cannot be dropped unread: with the project's warning options, a call whose
# error::Status or error::Expected is thrown away is warned about (here made an error), and
# one whose result is looked at, or set aside on purpose, is not.
# Usage: dropped_result_test.sh <C++ compiler> <source directory> <the project's warning options...>
set -euo pipefail
compiler=$1
source=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
# compile NAME EXPECTED BODY: EXPECTED is "ok" or "refused"; BODY may call send() and count().
compile() {
  local name=$1 expected=$2 out
  printf '%s\n' '#include "error/error.h"' 'error::Status send();' 'error::Expected<int> count();' \
    "$3" >"$work/$name.cc"
  if out=$("$compiler" -std=c++20 -Werror=unused-result "${options[@]}" -I "$source/src" \
    -c -o "$work/$name.o" "$work/$name.cc" 2>&1); then
    [ "$expected" = ok ] || {
      echo "$name: compiled, though the result is dropped"
      failed=1
    }
  elif [ "$expected" = ok ] || ! grep -qF -- "unused-result" <<<"$out"; then
    echo "$name: $out"
    failed=1
  fi
}
options=("$@")
compile status-read ok 'bool f() { return send().ok(); }'
compile expected-read ok 'int f() { error::Expected<int> n = count(); return n.ok() ? n.value() : 0; }'
compile set-aside ok 'void f() { (void)send(); (void)count(); }'
compile status-dropped refused 'void f() { send(); }'
compile expected-dropped refused 'void f() { count(); }'
exit $failed
