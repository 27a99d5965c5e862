#!/usr/bin/env bash
# The sources tar of the portable release (the portable_sources target): its checksum file
# in sha256sum's format; one folder, named as the tar, owned by root; in it, for every
# component linked in, the Debian source package of the very version linked (its .dsc and
# every file the .dsc lists, with the checksum it gives), the curl source at the version the
# build's libcurl came from, and SOURCES.txt naming each. Exits 77 (skipped) when the tar
# has not been built: `cmake --build <build> --target portable_sources` builds it, as
# `scripts/test --portable` does.
# Usage: portable_sources_test.sh <build directory>
#        <component>=<library linked in, or the unpacked curl source>...
set -euo pipefail
build=$1
shift
[ -f "$build/sources.txt" ] || { echo "no $build/sources.txt: not a portable build"; exit 1; }
name=$(cat "$build/sources.txt")
tar=$build/$name
if [ ! -f "$tar" ]; then
  echo "no $tar: build the portable_sources target first"
  exit 77
fi
failed=0
fail() {
  echo "$*" >&2
  failed=1
}
top=${name%.tar}
(cd "$build" && sha256sum --check --quiet "$name.sha256") || fail "the checksum does not match"
[ "$(wc -l <"$tar.sha256")" = 1 ] || fail "the checksum file holds more than one line"
if stray=$(tar -tf "$tar" | grep -v "^$top/"); then
  fail "files outside $top/: $stray"
fi
if owners=$(tar --numeric-owner -tvf "$tar" | awk '$2 != "0/0" { print }' | grep .); then
  fail "files not owned by root: $owners"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tar -xf "$tar" -C "$work"
dir=$work/$top
[ -f "$dir/SOURCES.txt" ] || fail "no SOURCES.txt"

# The source package and version of each component, as dpkg records them (the unpacked
# curl source: its changelog).
for entry in "$@"; do
  component=${entry%%=*} path=${entry#*=}
  if [ -d "$path" ]; then
    source=$(sed -n '1s/^\([^ ]*\) (.*/\1/p' "$path/debian/changelog")
    version=$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' "$path/debian/changelog")
  else
    package=$(dpkg-query -S "$path" "$(readlink -f "$path")" 2>/dev/null |
      sed -n "s|^\([^ ,:]*\(:[a-z0-9-]*\)\?\).*: .*|\1|p" | head -n 1)
    [ -n "$package" ] || { fail "no package holds $path ($component)"; continue; }
    source=$(dpkg-query -W -f='${source:Package}' "$package")
    version=$(dpkg-query -W -f='${source:Version}' "$package")
  fi
  dsc=$dir/${source}_${version#*:}.dsc
  if [ ! -f "$dsc" ]; then
    fail "$component: no ${source}_${version#*:}.dsc, the source of what is linked"
    continue
  fi
  grep -qF "$component: $source $version " "$dir/SOURCES.txt" ||
    fail "SOURCES.txt does not name $source $version for $component"
  # Every file the .dsc lists, with its checksum.
  listed=$(awk '/^Checksums-Sha256:/ { on = 1; next } on && /^ / { print $1 "  " $3; next } { on = 0 }' "$dsc")
  [ -n "$listed" ] || { fail "$dsc lists no files"; continue; }
  (cd "$dir" && sha256sum --check --quiet <<<"$listed") ||
    fail "$component: the files of ${dsc##*/} are missing or differ"
  grep -q '\.tar\.[a-z0-9]*$' <<<"$listed" || fail "$component: ${dsc##*/} lists no source tarball"
done
# Nothing but the sources of what is linked, and SOURCES.txt.
for file in "$dir"/*; do
  base=${file##*/}
  [ "$base" = SOURCES.txt ] && continue
  grep -qF "$base" "$dir"/*.dsc || [[ $base == *.dsc ]] || fail "a file no .dsc lists: $base"
done
exit $failed
