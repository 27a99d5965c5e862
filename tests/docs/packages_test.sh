#!/usr/bin/env bash
# The Debian packages that the README's "Building with plain CMake" installs are those that
# scripts/lib/setup.sh installs for a build (what scripts/run and scripts/test install), no
# more and no fewer.
# Usage: packages_test.sh <source directory>
set -euo pipefail
source=$1

. "$source/scripts/lib/setup.sh"
wanted=$(printf '%s\n' "${HOOKCAST_BUILD_PACKAGES[@]}" | sort)
command=$(awk '/^<!-- packages: build -->$/ { on = 1; next } on && /^```sh$/ { next }
  on && /^```$/ { exit } on { print }' "$source/README.md")
if [[ ! $command =~ ^apt-get\ install\ (.+)$ ]]; then
  echo "the README's build packages are not one 'apt-get install' line: '$command'" >&2
  exit 1
fi
listed=$(tr ' ' '\n' <<<"${BASH_REMATCH[1]}" | grep . | sort)
if [ "$listed" != "$wanted" ]; then
  echo "the README installs:" $listed >&2
  echo "scripts/lib/setup.sh installs:" $wanted >&2
  exit 1
fi
