#!/usr/bin/env bash
# Makes the Debian package from an already built tree, as `cpack -G DEB` does for a
# release, and checks its name and version, its files, its control fields and its
# dependencies, the copyright file, changelog and manual page in it, then runs the
# packaged binary. Exits 77 (skipped) without dpkg-deb, dpkg-shlibdeps,
# dpkg-parsechangelog and file, which CPack and the checks need.
# Usage: deb_test.sh <cpack> <build directory> <source directory> <package version>
#        <1 if built with sanitizers, else 0>
#        <1 if statically linked (HOOKCAST_PORTABLE), else 0> <maintainer>
#        <Debian architecture the build is for> [<component>=<library linked in>...]
set -euo pipefail
cpack=$1 build=$2 source=$3 expected_version=$4 sanitized=$5 portable=$6 maintainer=$7
target_arch=$8
shift 8
linked_in=("$@")

for tool in dpkg-deb dpkg-shlibdeps dpkg-parsechangelog file; do
  if ! command -v $tool >/dev/null; then
    echo "$tool is not installed (Debian's dpkg-dev and file)"
    exit 77
  fi
done

. "$(dirname "$0")/cpack.sh"
. "$(dirname "$0")/machine.sh"
. "$(dirname "$0")/notices.sh"
make_package "$cpack" "$build" DEB
deb=$package

failed=0
fail() {
  echo "$*" >&2
  failed=1
}

field() { dpkg-deb -f "$deb" "$1"; }

version=$(field Version) arch=$(field Architecture)
[ "$(field Package)" = hookcast ] || fail "Package: $(field Package)"
[ "$version" = "$expected_version" ] || fail "Version: $version, the build's is $expected_version"
[ "$arch" = "$target_arch" ] || fail "Architecture: $arch, the build is for $target_arch"
[ "$(basename "$deb")" = "hookcast_${version}_${arch}.deb" ] || fail "file name: $(basename "$deb")"
[[ $version =~ ^[0-9][A-Za-z0-9.+~]*$ ]] || fail "not a Debian version: $version"
# Built on a Debian release, for it: the version says which, right after the project
# version (hookcast_1.2.0+deb12_amd64.deb), since Depends names that release's packages.
os_id=$(. /etc/os-release 2>/dev/null && echo "${ID:-}")
os_version=$(. /etc/os-release 2>/dev/null && echo "${VERSION_ID:-}")
if [ "$os_id" = debian ] && [ -n "$os_version" ]; then
  [[ $version =~ ^[0-9.]+\+deb${os_version}([+~.]|$) ]] ||
    fail "Version: $version, not marked as for Debian $os_version (+deb$os_version)"
fi
for f in Maintainer Description Section; do
  [ -n "$(field $f)" ] || fail "no $f field"
done
[ "$(field Maintainer)" = "$maintainer" ] || fail "Maintainer: $(field Maintainer), configured: $maintainer"

# Exactly these files, the program executable.
expected="./usr/bin/hookcast
./usr/share/bash-completion/completions/hookcast
./usr/share/doc/hookcast/changelog.gz
./usr/share/doc/hookcast/copyright
$([ ${#linked_in[@]} = 0 ] || echo ./usr/share/doc/hookcast/notices.txt)
./usr/share/fish/vendor_completions.d/hookcast.fish
./usr/share/lintian/overrides/hookcast
./usr/share/man/man1/hookcast.1.gz
./usr/share/zsh/vendor-completions/_hookcast"
listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ { print $6 }' <<<"$listing" | sort)
expected=$(grep . <<<"$expected")
[ "$files" = "$expected" ] || fail "files in the package:"$'\n'"$files"
grep -qE '^-rwxr-xr-x .* \./usr/bin/hookcast$' <<<"$listing" || fail "hookcast is not executable"

dpkg-deb -x "$deb" "$work/root"

# The package that holds a shared library of this system, at the path library_path found.
library_package() {
  local path=$1 candidate
  # On a merged /usr a library may be found under /lib and packaged under /usr/lib, or the
  # other way round.
  # (Lines of diversions name no owner.)
  local owner
  for candidate in "$path" "$(realpath "$path")" "/usr${path#/usr}" "${path#/usr}"; do
    owner=$(dpkg-query -S "$candidate" 2>/dev/null | grep -v '^diversion by ' | head -n 1 |
      sed 's/[:,].*//')
    [ -n "$owner" ] && echo "$owner" && return 0
  done
  return 1
}

# Where the dynamic loader of the package's architecture finds a library of that soname: its
# multiarch folders first (ldd cannot be asked: it runs only programs of this processor).
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH -a "$target_arch" 2>/dev/null)
library_path() {
  local dir
  for dir in "/lib/$multiarch" "/usr/lib/$multiarch" /lib /usr/lib; do
    [ -e "$dir/$1" ] && echo "$dir/$1" && return 0
  done
  return 1
}

# The trust store, and the package of every shared library that the binary needs (its ELF's
# NEEDED sonames, whatever the release names their packages: libcurl4, libcurl4t64), and
# nothing of the tests, the benchmarks or (unless this tree is one) a sanitizer build; a
# statically linked binary needs only the trust store.
depends=$(field Depends)
package_names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | sort -u)
needed=(ca-certificates)
binary=$work/root/usr/bin/hookcast
mapfile -t sonames < <(objdump -p "$binary" | awk '$1 == "NEEDED" { print $2 }')
if [ "$portable" = 1 ]; then
  [ ${#sonames[@]} -eq 0 ] || fail "the portable binary needs shared libraries: ${sonames[*]}"
else
  printf '%s\n' "${sonames[@]}" | grep -qx 'libcurl\.so\.[0-9]*' ||
    fail "the binary does not need libcurl: ${sonames[*]}"
  for soname in "${sonames[@]}"; do
    path=$(library_path "$soname") || {
      fail "no library $soname for $target_arch in /lib/$multiarch, /usr/lib/$multiarch, /lib or /usr/lib"
      continue
    }
    pkg=$(library_package "$path") || {
      fail "no package holds $path ($soname)"
      continue
    }
    needed+=("$pkg")
  done
fi
unwanted='^(libgtest|libgmock|libbenchmark|libcpp-httplib|tinyproxy|openssl$)'
if [ "$portable" = 1 ]; then
  unwanted+='|^(libc6|libcurl[0-9a-z-]*|libssl[0-9a-z.-]*|libstdc\+\+6)$'
fi
for lib in "${needed[@]}"; do
  grep -qx "$lib" <<<"$package_names" || fail "Depends lacks $lib: $depends"
done
[ "$sanitized" = 1 ] || unwanted+='|^(libasan|libubsan|liblsan)'
if grep -E "$unwanted" <<<"$package_names" >/dev/null; then
  fail "Depends holds a library that the binary should not load: $depends"
fi
doc=$work/root/usr/share/doc/hookcast

# The copyright file: Debian's machine-readable format, holding LICENSE's copyright line
# and its text.
copyright=$doc/copyright
head -n 1 "$copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright: not in the machine-readable format"
holders=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
grep -qx "Copyright: $holders" "$copyright" || fail "copyright: no 'Copyright: $holders'"
grep -qx 'License: Expat' "$copyright" || fail "copyright: no 'License: Expat'"
# The licence's text, from its first paragraph on, with the indentation taken off again.
licence=$(sed -n '/^Permission/,$p' "$source/LICENSE")
shown=$(sed -n '/^ Permission/,$p' "$copyright" | sed 's/^ \.$//; s/^ //')
[ "$shown" = "$licence" ] || fail "copyright: the licence text differs from LICENSE"

# lintian's overrides: each one with the comment that says why.
overrides=$work/root/usr/share/lintian/overrides/hookcast
if ! awk '/^#/ { said = 1; next } /^hookcast: / { if (!said) exit 1; said = 0 } END { exit 0 }' "$overrides"; then
  fail "a lintian override without a comment before it"
fi
# The sums of every file, those added to what CPack made included.
dpkg-deb -e "$deb" "$work/control"
(cd "$work/root" && md5sum --check --quiet "$work/control/md5sums") || fail "md5sums does not match"
sums=$(awk '{ print "./" $2 }' "$work/control/md5sums" | sort)
[ "$sums" = "$files" ] || fail "md5sums lists:"$'\n'"$sums"

# The notices of what the program links in, when it links anything in.
[ ${#linked_in[@]} = 0 ] || check_notices "$doc/notices.txt" "${linked_in[@]}"

# The changelog, as dpkg reads it: this version, one entry.
if ! gzip -t "$doc/changelog.gz" 2>/dev/null; then
  fail "changelog.gz is not gzip"
else
  gzip -dc "$doc/changelog.gz" >"$work/changelog"
  parsed=$(dpkg-parsechangelog -l "$work/changelog" -S Version 2>&1) ||
    fail "dpkg-parsechangelog: $parsed"
  [ "$parsed" = "$version" ] || fail "changelog version: $parsed, the package's: $version"
  [ "$(dpkg-parsechangelog -l "$work/changelog" -S Source)" = hookcast ] ||
    fail "changelog: not hookcast's"
fi

# The manual page, compressed, is the page of the source tree.
if ! gzip -dc "$work/root/usr/share/man/man1/hookcast.1.gz" | cmp -s - "$source/man/hookcast.1"; then
  fail "hookcast.1.gz is not man/hookcast.1"
fi

# Stripped as Debian strips: no symbols, no .comment section.
file_says=$(file -b "$work/root/usr/bin/hookcast")
[[ $file_says == *", stripped"* ]] || fail "hookcast is not stripped: $file_says"
if readelf -S -W "$work/root/usr/bin/hookcast" | grep -qE ' \.comment( |$)'; then
  fail "hookcast keeps its .comment section"
fi

check_machine "$work/root/usr/bin/hookcast" "$target_arch" || failed=1
# The libraries of the dependencies are the target's: each Depends package exists for its
# architecture (a library package of another architecture would not satisfy it).
for name in $package_names; do
  [ "$name" = ca-certificates ] && continue
  dpkg-query -W "$name:$target_arch" >/dev/null 2>&1 ||
    fail "Depends names $name, which is not installed for $target_arch here"
done

# The packaged binary runs.
line=$(timeout 10 "$work/root/usr/bin/hookcast" --version) || fail "the packaged hookcast --version failed"
[[ $line =~ ^.+\ \(.+,\ .+\)$ ]] || fail "version line: $line"

exit $failed
