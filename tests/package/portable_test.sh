#!/usr/bin/env bash
# The release artifact of the portable build: one statically linked, position-independent,
# stripped executable named hookcast-<version>-linux-<processor>, its checksum file in
# sha256sum's format, a version line that marks the build, and beside it the notices of
# everything it links in, with their own checksum file. Exits 77 (skipped) without file.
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
# Position-independent and statically linked: it relocates itself, loads nothing, and names
# no dynamic loader and no shared library.
[[ $kind == *"pie executable"*"static-pie linked"* ]] ||
  fail "not a statically linked position-independent executable: $kind"
[[ $kind == *"stripped"* && $kind != *"not stripped"* ]] || fail "not stripped: $kind"
if ! headers=$(LC_ALL=C readelf -lW "$artifact") || grep -q 'INTERP' <<<"$headers"; then
  fail "it names a dynamic loader: $headers"
fi
if ! dynamic=$(LC_ALL=C readelf -dW "$artifact") || grep -q '(NEEDED)' <<<"$dynamic"; then
  fail "it names shared libraries to load: $(grep '(NEEDED)' <<<"$dynamic")"
fi
(cd "$build" && sha256sum --check --quiet "$name.sha256") || fail "the checksum does not match"
[ "$(wc -l <"$artifact.sha256")" = 1 ] || fail "the checksum file holds more than one line"
. "$(dirname "$0")/notices.sh"
check_notices "$artifact-notices.txt" "${linked_in[@]}"
(cd "$build" && sha256sum --check --quiet "$name-notices.txt.sha256") ||
  fail "the checksum of the notices does not match"
# The notices say that what it links of libidn2's static library is under the LGPL: the
# library's own files and the gnulib modules they call, never gnulib's progname (GPL-3+),
# which that archive carries for libidn2's command-line tool. The executable before
# stripping names every function linked in.
if LC_ALL=C grep -q -a -F set_program_name "$build/hookcast"; then
  fail "gnulib's progname module (GPL-3+) is linked in, which the notices do not say"
fi
line=$(timeout 10 "$artifact" --version) || fail "$name --version failed"
[[ $line =~ ^[^\ ]+\+portable\ \(.+,\ .+\)$ ]] || fail "version line: $line"
exit $failed
