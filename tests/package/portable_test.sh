#!/usr/bin/env bash
# The release artifact of the portable build: one statically linked, stripped executable
# named hookcast-<version>-linux-<processor>, its checksum file in sha256sum's format, a
# version line that marks the build, and beside it the notices of everything it links in,
# with their own checksum file. Exits 77 (skipped) without file.
# Usage: portable_test.sh <build directory> <processor the build is for, as uname -m
#        names it> <its Debian architecture> <component>=<library linked in>...
set -euo pipefail
build=$1 processor=$2 deb_arch=$3
shift 3
linked_in=("$@")
. "$(dirname "$0")/machine.sh"

if ! command -v file >/dev/null; then
  echo "file is not installed"
  exit 77
fi
name=$(cat "$build/artifact.txt")
artifact=$build/$name
failed=0
fail() {
  echo "$*" >&2
  failed=1
}

[[ $name =~ ^hookcast-[0-9][A-Za-z0-9.+~-]*-linux-$processor$ ]] || fail "artifact name: $name"
[ -x "$artifact" ] || { echo "no executable $artifact" >&2; exit 1; }
check_machine "$artifact" "$deb_arch" || failed=1
kind=$(file -b "$artifact")
[[ $kind == *"statically linked"* ]] || fail "not statically linked: $kind"
[[ $kind == *"stripped"* && $kind != *"not stripped"* ]] || fail "not stripped: $kind"
if ldd "$artifact" >/dev/null 2>&1; then
  fail "ldd finds libraries to load: $(ldd "$artifact" 2>&1)"
fi
(cd "$build" && sha256sum --check --quiet "$name.sha256") || fail "the checksum does not match"
[ "$(wc -l <"$artifact.sha256")" = 1 ] || fail "the checksum file holds more than one line"
. "$(dirname "$0")/notices.sh"
check_notices "$artifact-notices.txt" "${linked_in[@]}"
(cd "$build" && sha256sum --check --quiet "$name-notices.txt.sha256") ||
  fail "the checksum of the notices does not match"
line=$(timeout 10 "$artifact" --version) || fail "$name --version failed"
[[ $line =~ ^[^\ ]+\+portable\ \(.+,\ .+\)$ ]] || fail "version line: $line"
exit $failed
