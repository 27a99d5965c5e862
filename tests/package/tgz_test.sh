#!/usr/bin/env bash
# Makes the .tar.gz of the installed tree from an already built tree, as `cpack -G TGZ`
# does for a release, and checks its name (the package version, which the Debian package's
# has with the mark of its release, and the system and architecture it was built for, here
# in place of that mark), that it holds one folder
# of that name with README.md and LICENSE at its top and the tree `cmake --install` lays
# out, with fixed modes and owner 0/0, that its .sha256 matches, that the notices of what
# the program links in are in it, and that the program in it runs.
# Usage: tgz_test.sh <cpack> <build directory> <source directory> <package version>
#        <Debian architecture the build is for>
#        [<component>=<library linked in>...]
set -euo pipefail
cpack=$1 build=$2 source=$3 version=$4 deb_arch=$5
shift 5
linked_in=("$@")

# The tarball is released for amd64 alone (an arm64 release is its .deb, made by
# `cpack -G DEB`), and the README's command unpacks that one: a build for another
# architecture has no tarball to check.
if [ "$deb_arch" != amd64 ]; then
  echo "skipped: no .tar.gz is released for $deb_arch, only for amd64 (the README's" \
    "tarball command unpacks hookcast-*-amd64.tar.gz)" >&2
  exit 77
fi

. "$(dirname "$0")/cpack.sh"
. "$(dirname "$0")/machine.sh"
. "$(dirname "$0")/notices.sh"
make_package "$cpack" "$build" TGZ

failed=0
fail() {
  echo "$*" >&2
  failed=1
}

# hookcast-<version>-debian12-amd64 on Debian 12 (the architecture the build is for).
. /etc/os-release
platform=$ID$VERSION_ID-$deb_arch
top=hookcast-$version-$platform
[ "$(basename "$package")" = "$top.tar.gz" ] || fail "file name: $(basename "$package")"
(cd "$(dirname "$package")" && sha256sum --check --quiet "$top.tar.gz.sha256") ||
  fail "no $top.tar.gz.sha256 that matches"

expected="$top/LICENSE
$top/README.md
$top/bin/hookcast
$top/share/bash-completion/completions/hookcast
$top/share/doc/hookcast/changelog.gz
$top/share/doc/hookcast/copyright
$([ ${#linked_in[@]} = 0 ] || echo "$top/share/doc/hookcast/notices.txt")
$top/share/fish/vendor_completions.d/hookcast.fish
$top/share/man/man1/hookcast.1.gz
$top/share/zsh/vendor-completions/_hookcast"
expected=$(grep . <<<"$expected")
listing=$(tar -tzv --numeric-owner -f "$package")
files=$(awk '$1 !~ /^d/ { print $6 }' <<<"$listing" | sort)
[ "$files" = "$expected" ] || fail "files in the archive:"$'\n'"$files"
# Listed in the order of their names, folders 755, files 644 or 755, all owned by 0/0.
names=$(awk '{ print $6 }' <<<"$listing")
[ "$names" = "$(LC_ALL=C sort <<<"$names")" ] || fail "the archive's names are not sorted"
odd=$(awk '!($2 == "0/0" && ($1 == "drwxr-xr-x" || $1 == "-rw-r--r--" || $1 == "-rwxr-xr-x"))' <<<"$listing")
[ -z "$odd" ] || fail "modes or owners not fixed:"$'\n'"$odd"

mkdir "$work/root"
tar -xzf "$package" -C "$work/root"
check_machine "$work/root/$top/bin/hookcast" "$deb_arch" || failed=1
cmp -s "$work/root/$top/README.md" "$source/README.md" || fail "README.md is not the source's"
cmp -s "$work/root/$top/LICENSE" "$source/LICENSE" || fail "LICENSE is not the source's"
[ ${#linked_in[@]} = 0 ] || check_notices "$work/root/$top/share/doc/hookcast/notices.txt" "${linked_in[@]}"
line=$(timeout 10 "$work/root/$top/bin/hookcast" --version) || fail "the archived hookcast --version failed"
[[ $line =~ ^.+\ \(.+,\ .+\)$ ]] || fail "version line: $line"

# The README's command, in a home of its own beside the tarball: ~/.local gets the
# installed tree and nothing else (no README.md or LICENSE at its top).
recipe=$(awk '/^<!-- recipe: tarball -->$/ { on = 1; next } on && /^```sh$/ { next }
  on && /^```$/ { exit } on { print }' "$source/README.md")
if [ -z "$recipe" ]; then
  fail "the README has no tarball recipe"
else
  mkdir "$work/home"
  cp "$package" "$work/home/"
  (cd "$work/home" && HOME=$work/home timeout 30 bash -euo pipefail -c "$recipe") ||
    fail "the README's tarball command failed"
  installed=$(cd "$work/home/.local" && find . -type f | sed 's|^\./||' | sort)
  wanted=$(sed -n "s|^$top/||p" <<<"$expected" | grep -vxE 'README\.md|LICENSE' | sort)
  [ "$installed" = "$wanted" ] || fail "the README's tarball command put into ~/.local:"$'\n'"$installed"
fi
exit $failed
