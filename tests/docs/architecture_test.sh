#!/usr/bin/env bash
# docs/architecture.md against the tree as it is when the test runs: the page names (in
# backquotes) every folder of the source tree (build folders, .git and the folders of each
# fuzz target's corpus aside), every library that their CMakeLists.txt
# files define or link, and every module of the shared fixtures in tests/support; and its
# sentence on dependencies ("`cli` uses `options`, ... ; `options` uses ...") says for each
# library of src/ exactly which others it links.
# Usage: architecture_test.sh <source directory>
set -euo pipefail
source=$1
page=$source/docs/architecture.md
cd "$source"

failed=0
fail() {
  echo "docs/architecture.md: $*" >&2
  failed=1
}
names() { grep -q -F -- "\`$1\`" "$page"; }

# Folders: every one of the tree, .ci among them.
while IFS= read -r dir; do
  names "$dir" || fail "does not name the folder \`$dir\`"
done < <(find . -mindepth 1 \( -name '.*' ! -name .ci -o -path './build*' -o -path './fuzz/corpus/*' \) \
  -prune -o -type d -printf '%P\n' | sort)

# The CMake files of src/ and tests/, each as one line, comments dropped.
cmake_text=$(find src tests -name CMakeLists.txt | sort | xargs sed 's/#.*//' | tr '\n' ' ')
top_text=$(sed 's/#.*//' CMakeLists.txt | tr '\n' ' ')

# Libraries defined here.
mapfile -t defined < <(grep -oE 'add_library\( *[A-Za-z0-9_]+' <<<"$cmake_text" |
  sed 's/add_library( *//' | sort -u)
[ ${#defined[@]} -gt 0 ] || fail "no add_library found in src/ or tests/ (has the test gone stale?)"
for lib in "${defined[@]}"; do
  names "$lib" || fail "does not name the library \`$lib\`"
done

# Libraries from elsewhere: a pkg-config module by its name (PkgConfig::CURL found as
# libcurl), a CMake package by its name (GTest::gtest as GTest), a library found by
# find_library by the name of its variable (UTF8PROC_LIBRARY as utf8proc).
mapfile -t linked < <(grep -oE 'target_link_libraries\([^)]*\)' <<<"$cmake_text" |
  sed 's/^target_link_libraries( *[A-Za-z0-9_${}]*//; s/)$//' | tr ' ' '\n' |
  grep -vE '^(|PUBLIC|PRIVATE|INTERFACE|hookcast_[a-z_]+)$' | sort -u)
for item in "${linked[@]}"; do
  case $item in
  PkgConfig::*)
    prefix=${item#PkgConfig::}
    module=$(grep -oE "pkg_check_modules\( *$prefix [^)]*IMPORTED_TARGET +[A-Za-z0-9_.+-]+" \
      <<<"$top_text $cmake_text" | sed 's/.*IMPORTED_TARGET *//' | head -n 1)
    [ -n "$module" ] || module=$prefix
    ;;
  *::*) module=${item%%::*} ;;
  '${'*'_LIBRARY}') module=${item#\$\{} module=${module%_LIBRARY\}} module=${module,,} ;;
  '${'*) continue ;;  # the test function's own argument list
  *) module=$item ;;
  esac
  grep -qiF -- "$module" "$page" || fail "does not name the library $module ($item)"
done

# The modules of the shared fixtures.
while IFS= read -r stem; do
  names "$stem" || fail "does not name the fixture \`$stem\` (tests/support/$stem.*)"
done < <(find tests/support -maxdepth 1 -type f \( -name '*.cc' -o -name '*.h' \) -printf '%f\n' |
  sed 's/\.[^.]*$//' | sort -u)

# Dependencies between the libraries of src/: what each links of the others, against what
# the page says it uses.
# (Remarks in parentheses are not part of the lists.)
dependencies=$(awk '/^Dependencies point one way:/ { on = 1 } on && /^$/ { exit } on' "$page" |
  tr '\n' ' ' | sed 's/([^)]*)//g')
[ -n "$dependencies" ] || fail "has no paragraph beginning \"Dependencies point one way:\""
for dir in src/*/; do
  dir=${dir%/}
  name=${dir#src/}
  [ -f "$dir/CMakeLists.txt" ] || continue
  links=$(sed 's/#.*//' "$dir/CMakeLists.txt" | tr '\n' ' ' |
    grep -oE "target_link_libraries\( *hookcast_$name [^)]*\)" |
    grep -oE 'hookcast_[a-z_]+' | sed 's/^hookcast_//' |
    grep -vxE "$name|common" | sort -u | tr '\n' ' ' || true)
  said=$(tr ';.' '\n\n' <<<"$dependencies" | grep -E "\`$name\` uses " |
    sed "s/.*\`$name\` uses //" | grep -oE '`[a-z_]+`' | tr -d '`' | sort -u | tr '\n' ' ' || true)
  if [ "$links" != "$said" ]; then
    fail "says \`$name\` uses: ${said:-nothing}; src/$name/CMakeLists.txt links: ${links:-nothing}"
  fi
done
exit $failed
