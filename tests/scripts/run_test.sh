#!/usr/bin/env bash
# scripts/run keeps its own failures apart from hookcast's statuses: in a copy of the
# scripts, with package installation failing, with a CMake older than the presets need or
# with a source tree that does not configure, it exits 125 with a line saying so on standard error, and prints nothing on
# standard output.
# Usage: run_test.sh <source directory>
set -euo pipefail
source=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A tree with the real scripts and presets and a project that fails at once.
tree=$work/tree
mkdir -p "$tree"
cp -R "$source/scripts" "$source/CMakePresets.json" "$tree/"
cat >"$tree/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.22)
project(broken LANGUAGES NONE)
message(FATAL_ERROR "this tree does not configure")
CMAKE

# Package tools that report every package missing and fail to install any.
fake=$work/fake-bin
mkdir "$fake"
printf '#!/bin/sh\nexit 1\n' >"$fake/dpkg-query"
printf '#!/bin/sh\necho "E: no network" >&2\nexit 100\n' >"$fake/apt-get"
cp "$fake/apt-get" "$fake/sudo"
chmod +x "$fake"/*

failed=0
# check NAME EXPECTED-STDERR-TEXT PATH: runs scripts/run hello with that PATH.
check() {
  local name=$1 text=$2 path=$3 status=0
  PATH=$path timeout 60 bash "$tree/scripts/run" hello >"$work/out" 2>"$work/err" </dev/null ||
    status=$?
  if [ $status -ne 125 ]; then
    echo "$name: status $status, expected 125" >&2
    failed=1
  fi
  if [ -s "$work/out" ]; then
    echo "$name: printed on standard output: $(cat "$work/out")" >&2
    failed=1
  fi
  local last
  last=$(tail -n 1 "$work/err")
  if [ "$last" != "scripts/run: $text failed; hookcast did not run (status 125, which hookcast never uses)" ]; then
    echo "$name: last line of standard error: '$last'" >&2
    failed=1
  fi
}

check "installation fails" "installing the build's packages" "$fake:$PATH"

# The build failure needs the build's packages in place, or scripts/run would install them.
. "$source/scripts/lib/setup.sh"
for pkg in "${HOOKCAST_BUILD_PACKAGES[@]}"; do
  if ! package_installed "$pkg"; then
    echo "$pkg is not installed: a failing build is not tried"
    [ $failed = 0 ] && exit 77
    exit $failed
  fi
done

# A CMake older than the presets need is named, with the version they need.
old_cmake=$work/old-cmake
mkdir "$old_cmake"
printf '#!/bin/sh\necho "cmake version 3.18.4"\n' >"$old_cmake/cmake"
chmod +x "$old_cmake/cmake"
check "CMake too old" "checking the CMake version" "$old_cmake:$PATH"
if ! grep -qx "CMake 3.18.4 is too old: the build needs CMake 3.22.0 or newer (Debian 12 or newer has it)" "$work/err"; then
  echo "CMake too old: the version needed is not said: $(cat "$work/err")" >&2
  failed=1
fi

check "configuring fails" "building hookcast" "$PATH"
if ! grep -q "this tree does not configure" "$work/err"; then
  echo "configuring fails: CMake's message is not shown" >&2
  failed=1
fi
exit $failed
