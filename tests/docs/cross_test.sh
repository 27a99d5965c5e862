#!/usr/bin/env bash
# The README's commands that configure a build for aarch64 (the blocks marked
# "<!-- cross: PRESET -->"), run as written from the top folder of a copy of the tree,
# configure the build folder that the scripts build (cross_folder in scripts/lib/cross.sh)
# with the same cache as the scripts' own configuration of that preset for aarch64
# (cross_options). Skipped, saying why, where the cross toolchain and the arm64 packages
# are not installed (scripts/portable --arch aarch64 installs them).
# Usage: cross_test.sh <source directory> <cmake>
set -euo pipefail
source=$1 cmake=$2
arch=aarch64

. "$source/scripts/lib/setup.sh"
. "$source/scripts/lib/cross.sh"
missing=()
for pkg in "${HOOKCAST_AARCH64_PACKAGES[@]}" "${HOOKCAST_AARCH64_RELEASE_PACKAGES[@]}"; do
  [ "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null)" = "install ok installed" ] ||
    missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "skipped: the build for $arch needs ${missing[*]} (scripts/portable --arch $arch)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tree"
tar -C "$source" --exclude=./build --exclude=./.git -cf - . | tar -C "$work/tree" -xf -
cd "$work/tree"
# cmake as the test runs it, under the README's own name for it.
mkdir "$work/bin"
ln -s "$cmake" "$work/bin/cmake"
export PATH=$work/bin:$PATH

# cache FOLDER: the values the folder is configured with, as cmake lists them, its own path
# written FOLDER, sorted; fails where the folder is no configured build.
cache() {
  local listed
  listed=$(cmake -N -LA "$1" 2>/dev/null) || return 1
  grep '^[A-Za-z_][A-Za-z0-9_.-]*:[A-Z]*=' <<<"$listed" | sed "s#$1#FOLDER#g" | sort
}

failed=0
for preset in portable release; do
  # The block's commands that configure, each one line however many it is written on.
  commands=$(awk -v marker="<!-- cross: $preset -->" '$0 == marker { on = 1; next }
    on && /^```sh$/ { next } on && /^```$/ { exit } on { print }' "$source/README.md" |
    sed -e ':a' -e '/\\$/N; s/\\\n//; ta' | grep '^cmake --preset ' || true)
  if [ -z "$commands" ]; then
    echo "the README has no cross: $preset block that configures" >&2
    failed=1
    continue
  fi
  folder=$(cross_folder "$preset" "$arch")
  if ! (eval "$commands") >"$work/readme.log" 2>&1; then
    cat "$work/readme.log" >&2
    echo "the README's commands for $preset on $arch failed: $commands" >&2
    failed=1
    continue
  fi
  if ! cache "$PWD/$folder" >/dev/null; then
    echo "the README's commands for $preset on $arch did not configure $folder: $commands" >&2
    failed=1
    continue
  fi
  cross_options "$preset" "$arch"
  if ! cmake --preset "$preset" -B "$work/scripts-$preset" "${cross_args[@]}" \
    >"$work/scripts.log" 2>&1; then
    cat "$work/scripts.log" >&2
    echo "the scripts' configuration of $preset on $arch failed" >&2
    failed=1
    continue
  fi
  if ! diff <(cache "$PWD/$folder") <(cache "$work/scripts-$preset") >&2; then
    echo "the README's $folder (<) and the scripts' (>) are configured otherwise" >&2
    failed=1
  fi
done
exit $failed
