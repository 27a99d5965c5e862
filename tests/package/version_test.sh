#!/usr/bin/env bash
# The version scheme of cmake/version.cmake, against real git histories: a throwaway
# repository with a project that includes it is configured at each step (untagged, at the
# tag, past it, with uncommitted changes, a suffix, a plain build), and the build strings
# and the package version are compared, and the Debian package's version with the mark of
# its release; dpkg then checks that the package versions sort in the order of the history. Exits 77 (skipped) without git or dpkg.
# Usage: version_test.sh <cmake> <source directory>
set -euo pipefail
cmake=$1 source=$2

for tool in git dpkg; do
  if ! command -v $tool >/dev/null; then
    echo "$tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
repo=$work/repo
mkdir "$repo"
# The throwaway repository must not be taken for a part of an enclosing one.
export GIT_CEILING_DIRECTORIES=$work
export GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@localhost
export GIT_COMMITTER_NAME=test GIT_COMMITTER_EMAIL=test@localhost
export GIT_CONFIG_NOSYSTEM=1 HOME=$work
unset SOURCE_DATE_EPOCH

cat >"$repo/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.22)
project(hookcast VERSION 1.2.0 LANGUAGES NONE)
include("$source/cmake/version.cmake")
file(WRITE \${CMAKE_BINARY_DIR}/strings
     "\${HOOKCAST_VERSION}|\${HOOKCAST_COMMIT}|\${HOOKCAST_PACKAGE_VERSION}")
file(WRITE \${CMAKE_BINARY_DIR}/deb "\${HOOKCAST_DEB_VERSION}")
EOF

git_() { git -C "$repo" "$@" >/dev/null 2>&1; }
commit() {
  echo "$1" >>"$repo/history"
  git_ add -A
  git_ commit -q -m "$1"
}
head12() { git -C "$repo" rev-parse --short=12 HEAD; }

failed=0
# configure NAME [cmake options...]: a fresh build folder configured with the options; on
# failure, says so with cmake's output.
configure() {
  local name=$1
  shift
  rm -rf "$work/build"
  "$cmake" -S "$repo" -B "$work/build" "$@" >"$work/log" 2>&1 && return 0
  echo "$name: configuring failed" >&2
  cat "$work/log" >&2
  failed=1
  return 1
}

# check NAME EXPECTED [cmake options...]: EXPECTED is version|commit|package version.
check() {
  local name=$1 expected=$2
  shift 2
  configure "$name" "$@" || return 0
  local got
  got=$(cat "$work/build/strings")
  if [ "$got" != "$expected" ]; then
    echo "$name: got '$got', expected '$expected'" >&2
    failed=1
  fi
  # The header that the program is built with carries the same strings.
  local version=${expected%%|*}
  grep -qxF "#define HOOKCAST_BUILD_VERSION \"$version\"" "$work/build/generated/version_strings.h" ||
    { echo "$name: version_strings.h lacks \"$version\"" >&2; failed=1; }
}
stamped=(-DHOOKCAST_STAMP_FROM_GIT=ON)

# check_deb NAME EXPECTED [cmake options...]: EXPECTED is the Debian package's version.
check_deb() {
  local name=$1 expected=$2
  shift 2
  configure "$name" "$@" || return 0
  local got
  got=$(cat "$work/build/deb")
  if [ "$got" != "$expected" ]; then
    echo "$name: Debian package version '$got', expected '$expected'" >&2
    failed=1
  fi
}

check "not a git checkout" "1.2.0|none|1.2.0" "${stamped[@]}"
git_ init -q
commit first
first=$(head12)
check "no tag" "1.2.0-g$first|$first|1.2.0~g$first" "${stamped[@]}"
check_deb "no tag, for Debian 12" "1.2.0+deb12~g$first" "${stamped[@]}" -DHOOKCAST_RELEASE_MARK=deb12
git_ tag v1.1.0
check "only the tag of an older version" "1.2.0-g$first|$first|1.2.0~g$first" "${stamped[@]}"
if ! grep -q "HEAD is tagged v1.1.0" "$work/log"; then
  echo "no warning about a tag of another version at HEAD" >&2
  failed=1
fi
commit second
git_ tag -a -m "hookcast 1.2.0" v1.2.0
tagged=$(head12)
check "at the tag" "1.2.0|$tagged|1.2.0" "${stamped[@]}"
check_deb "at the tag, for Debian 12" 1.2.0+deb12 "${stamped[@]}" -DHOOKCAST_RELEASE_MARK=deb12
check_deb "at the tag, for Debian 13" 1.2.0+deb13 "${stamped[@]}" -DHOOKCAST_RELEASE_MARK=deb13
check_deb "at the tag, for a system without a version" 1.2.0 "${stamped[@]}" \
  -DHOOKCAST_RELEASE_MARK=
# By default the release of the system that builds, which the package's Depends are for.
os_id=$(. /etc/os-release 2>/dev/null && echo "${ID:-}")
os_version=$(. /etc/os-release 2>/dev/null && echo "${VERSION_ID:-}")
if [ "$os_id" = debian ] && [ -n "$os_version" ]; then
  check_deb "at the tag, on this Debian $os_version" "1.2.0+deb$os_version" "${stamped[@]}"
fi
check_deb "at the tag, with a suffix, for Debian 12" 1.2.0+deb12+portable "${stamped[@]}" \
  -DHOOKCAST_VERSION_SUFFIX=+portable -DHOOKCAST_RELEASE_MARK=deb12
check "at the tag, with a suffix" "1.2.0+portable|$tagged|1.2.0+portable" "${stamped[@]}" \
  -DHOOKCAST_VERSION_SUFFIX=+portable
echo change >>"$repo/history"
check "at the tag, uncommitted changes" "1.2.0-dirty|$tagged|1.2.0+dirty" "${stamped[@]}"
commit third
commit fourth
past=$(head12)
check "two commits past the tag" "1.2.0-2-g$past|$past|1.2.0+2.g$past" "${stamped[@]}"
check_deb "two commits past the tag, for Debian 13" "1.2.0+deb13+2.g$past" "${stamped[@]}" \
  -DHOOKCAST_RELEASE_MARK=deb13
echo change >>"$repo/history"
check "past the tag, uncommitted changes" "1.2.0-2-g$past-dirty|$past|1.2.0+2.g$past.dirty" \
  "${stamped[@]}"
check_deb "past the tag, uncommitted changes, for Debian 12" "1.2.0+deb12+2.g$past.dirty" \
  "${stamped[@]}" -DHOOKCAST_RELEASE_MARK=deb12
check "plain build" "dev|none|1.2.0~dev"
check "plain build, with a suffix" "dev+portable|none|1.2.0~dev+portable" \
  -DHOOKCAST_VERSION_SUFFIX=+portable

# Package versions in the order of the history; the Debian packages in that order within a
# release, and each release's before the next release's of the same version.
ordered=("1.2.0~g$first" 1.2.0 "1.2.0+2.g$past" "1.2.1~g$first")
for i in 1 2 3; do
  if ! dpkg --compare-versions "${ordered[$((i - 1))]}" lt "${ordered[$i]}"; then
    echo "${ordered[$((i - 1))]} does not sort before ${ordered[$i]}" >&2
    failed=1
  fi
done
ordered=("1.2.0+deb12~g$first" 1.2.0+deb12 "1.2.0+deb12+2.g$past" "1.2.0+deb12+2.g$past.dirty"
  "1.2.0+deb13~g$first" 1.2.0+deb13 "1.2.0+deb13+2.g$past" "1.2.1+deb12~g$first")
for i in $(seq 1 $((${#ordered[@]} - 1))); do
  if ! dpkg --compare-versions "${ordered[$((i - 1))]}" lt "${ordered[$i]}"; then
    echo "${ordered[$((i - 1))]} does not sort before ${ordered[$i]}" >&2
    failed=1
  fi
done
exit $failed
