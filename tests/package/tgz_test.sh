#!/usr/bin/env bash
# Makes the .tar.gz of the installed tree from an already built tree, as `cpack -G TGZ`
# does for a release, and checks its name (the package version, as in the Debian
# package's), that it holds one folder of that name with the tree `cmake --install` lays
# out, and that the program in it runs.
# Usage: tgz_test.sh <cpack> <build directory> <package version>
#        <processor the build is for, as uname -m names it> <its Debian architecture>
set -euo pipefail
cpack=$1 build=$2 version=$3 processor=$4 deb_arch=$5

. "$(dirname "$0")/cpack.sh"
. "$(dirname "$0")/machine.sh"
make_package "$cpack" "$build" TGZ

failed=0
fail() {
  echo "$*" >&2
  failed=1
}

top=hookcast-$version-linux-$processor
[ "$(basename "$package")" = "$top.tar.gz" ] || fail "file name: $(basename "$package")"

expected="$top/bin/hookcast
$top/share/bash-completion/completions/hookcast
$top/share/doc/hookcast/changelog.gz
$top/share/doc/hookcast/copyright
$top/share/fish/vendor_completions.d/hookcast.fish
$top/share/man/man1/hookcast.1.gz
$top/share/zsh/vendor-completions/_hookcast"
files=$(tar -tzvf "$package" | awk '$1 !~ /^d/ { print $6 }' | sort)
[ "$files" = "$expected" ] || fail "files in the archive:"$'\n'"$files"

mkdir "$work/root"
tar -xzf "$package" -C "$work/root"
check_machine "$work/root/$top/bin/hookcast" "$deb_arch" || failed=1
line=$(timeout 10 "$work/root/$top/bin/hookcast" --version) || fail "the archived hookcast --version failed"
[[ $line =~ ^.+\ \(.+,\ .+\)$ ]] || fail "version line: $line"
exit $failed
