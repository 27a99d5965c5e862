#!/usr/bin/env bash
# On a machine with a second dpkg architecture, the set-up scripts take a package installed
# for the machine's own architecture (or for all) as installed, one installed only for the
# other architecture as missing, and the portable build's list of embedded versions names
# each version once. The machine is a dpkg database of the test's own (DPKG_ADMINDIR) with
# two architectures, and package installation fails as it does offline.
# Usage: multiarch_test.sh <source directory>
set -euo pipefail
source=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

native=$(dpkg --print-architecture)
foreign=arm64
[ "$native" != arm64 ] || foreign=amd64

admin=$work/dpkg
mkdir -p "$admin/info" "$admin/updates"
printf '%s\n%s\n' "$native" "$foreign" >"$admin/arch"
touch "$admin/available"
# entry NAME ARCH [MULTI-ARCH]: a package installed for ARCH, at version 1.2-3.
entry() {
  printf 'Package: %s\nStatus: install ok installed\nPriority: optional\n' "$1"
  printf 'Architecture: %s\n' "$2"
  [ -z "${3:-}" ] || printf 'Multi-Arch: %s\n' "$3"
  printf 'Version: 1.2-3\nMaintainer: Test <test@example.org>\nDescription: test\n\n'
}
{
  entry libboth-dev "$native" same
  entry libboth-dev "$foreign" same
  entry data-all all foreign
  entry libforeign-dev "$foreign" same
} >"$admin/status"
export DPKG_ADMINDIR=$admin

# Installation fails, and says which packages it was asked for.
fake=$work/fake-bin
mkdir "$fake"
cat >"$fake/apt-get" <<FAKE
#!/bin/sh
echo "\$*" >>"$work/apt.log"
case " \$* " in *" update "*) exit 0 ;; esac
echo "E: no network" >&2
exit 100
FAKE
cp "$fake/apt-get" "$fake/sudo"
chmod +x "$fake"/*
export PATH=$fake:$PATH

. "$source/scripts/lib/setup.sh"

failed=0
fail() {
  echo "$*" >&2
  failed=1
}

if ! ensure_packages libboth-dev data-all 2>"$work/err"; then
  fail "installed packages taken as missing: $(cat "$work/err")"
fi
[ ! -s "$work/apt.log" ] || fail "apt-get ran for installed packages: $(cat "$work/apt.log")"
if ensure_packages libboth-dev libforeign-dev 2>/dev/null; then
  fail "a package installed only for $foreign taken as installed"
fi
grep -q 'install .*libforeign-dev' "$work/apt.log" || fail "libforeign-dev was not asked for"
if grep -q 'libboth-dev' "$work/apt.log"; then
  fail "libboth-dev was asked for: $(cat "$work/apt.log")"
fi

# The version of each package, as the embedded-versions list takes it.
cat >"$work/versions.cmake" <<CMAKE
include("$source/cmake/package_version.cmake")
foreach(package libboth-dev data-all libforeign-dev not-there)
  hookcast_package_version(version \${package})
  message("\${package}=\${version}")
endforeach()
CMAKE
got=$(cmake -P "$work/versions.cmake" 2>&1)
want=$(printf 'libboth-dev=1.2-3\ndata-all=1.2-3\nlibforeign-dev=\nnot-there=')
[ "$got" = "$want" ] || fail "package versions: '$got', expected '$want'"
exit $failed
