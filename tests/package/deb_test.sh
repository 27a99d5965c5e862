#!/usr/bin/env bash
# Makes the Debian package from an already built tree, as `cpack -G DEB` does for a
# release, and checks its name, its files, its control fields and its dependencies, then
# runs the packaged binary. Exits 77 (skipped) without dpkg-deb, dpkg-shlibdeps and file,
# which CPack needs to compute the dependencies.
# Usage: deb_test.sh <cpack> <build directory> <1 if built with sanitizers, else 0>
#        <1 if libcurl is linked in (HOOKCAST_STATIC_LIBCURL), else 0>
set -euo pipefail
cpack=$1 build=$2 sanitized=$3 static_libcurl=$4

for tool in dpkg-deb dpkg-shlibdeps file; do
  if ! command -v $tool >/dev/null; then
    echo "$tool is not installed (Debian's dpkg-dev and file)"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! timeout 50 "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work" \
  >"$work/log" 2>&1; then
  cat "$work/log" >&2
  exit 1
fi

failed=0
fail() {
  echo "$*" >&2
  failed=1
}

debs=("$work"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || {
  echo "expected one package, got: ${debs[*]}" >&2
  exit 1
}
deb=${debs[0]}
field() { dpkg-deb -f "$deb" "$1"; }

version=$(field Version) arch=$(field Architecture)
[ "$(field Package)" = hookcast ] || fail "Package: $(field Package)"
[ "$arch" = "$(dpkg --print-architecture)" ] || fail "Architecture: $arch"
[ "$(basename "$deb")" = "hookcast_${version}_${arch}.deb" ] || fail "file name: $(basename "$deb")"
[[ $version =~ ^[0-9][A-Za-z0-9.+~]*$ ]] || fail "not a Debian version: $version"
for f in Maintainer Description Section; do
  [ -n "$(field $f)" ] || fail "no $f field"
done

# Exactly these files, the program executable.
expected="./usr/bin/hookcast
./usr/share/bash-completion/completions/hookcast
./usr/share/fish/vendor_completions.d/hookcast.fish
./usr/share/man/man1/hookcast.1
./usr/share/zsh/vendor-completions/_hookcast"
listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ { print $6 }' <<<"$listing" | sort)
[ "$files" = "$expected" ] || fail "files in the package:"$'\n'"$files"
grep -qE '^-rwxr-xr-x .* \./usr/bin/hookcast$' <<<"$listing" || fail "hookcast is not executable"

# The libraries that the binary links, and nothing of the tests, the benchmarks, (unless
# this tree is one) a sanitizer build, or (when linked in) libcurl and its runtime.
depends=$(field Depends)
package_names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | sort -u)
needed=(libc6 libcurl4)
unwanted='^(libgtest|libgmock|libbenchmark|libcpp-httplib|tinyproxy|openssl$)'
if [ "$static_libcurl" = 1 ]; then
  needed=(libc6)
  unwanted+='|^(libcurl4|libssl3|libstdc\+\+6)$'
fi
for lib in "${needed[@]}"; do
  grep -qx "$lib" <<<"$package_names" || fail "Depends lacks $lib: $depends"
done
[ "$sanitized" = 1 ] || unwanted+='|^(libasan|libubsan|liblsan)'
if grep -E "$unwanted" <<<"$package_names" >/dev/null; then
  fail "Depends holds a library that the binary should not load: $depends"
fi

# The packaged binary runs.
dpkg-deb -x "$deb" "$work/root"
line=$(timeout 10 "$work/root/usr/bin/hookcast" --version) || fail "the packaged hookcast --version failed"
[[ $line =~ ^.+\ \(.+,\ .+\)$ ]] || fail "version line: $line"

exit $failed
