#!/usr/bin/env bash
# Every test program with a source that includes libcurl's headers links libcurl's target,
# and so takes its headers from it, not by chance from the compiler's own search path.
# Reads the build's build.ninja: the rule that compiles each such source names its target,
# and the target's link line must hold a libcurl.
# Usage: curl_headers_test.sh <build directory> <source directory>
set -euo pipefail
build=$1 source=$2
ninja=$build/build.ninja
[ -f "$ninja" ] || {
  echo "no $ninja: not a Ninja build"
  exit 77
}
failed=0
checked=0
while IFS= read -r file; do
  # "build <object>: CXX_COMPILER__<target>_<configuration> <source> ..."
  rule=$(awk -v src="$source/$file" '$1 == "build" && $4 == src { print $3; exit }' "$ninja")
  [ -n "$rule" ] || continue  # not built in this tree
  target=${rule#CXX_COMPILER__}
  target=${target%_*}
  libraries=$(awk -v rule="CXX_EXECUTABLE_LINKER__${target}_" '
    $1 == "build" && index($3, rule) == 1 { found = 1; next }
    found && $1 == "LINK_LIBRARIES" { print; exit }
    found && $1 == "build" { exit }' "$ninja")
  checked=$((checked + 1))
  grep -q 'libcurl\.\(so\|a\)\|-lcurl' <<<"$libraries" || {
    echo "$file includes libcurl's headers, but $target does not link libcurl"
    failed=1
  }
done < <(cd "$source" && grep -rl --include='*.cc' '#include <curl/curl.h>' tests | sort)
[ $checked -gt 0 ] || {
  echo "no test source that includes libcurl's headers was found in $ninja"
  exit 1
}
exit $failed
