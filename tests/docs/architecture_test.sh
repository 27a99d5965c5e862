#!/usr/bin/env bash
# docs/architecture.md against the tree as it is when the test runs: the page names (in
# backquotes) every folder of the source tree (build folders, .git and the folders of each
# fuzz target's corpus aside), every library that their CMakeLists.txt
# files define or link, and every module of the shared fixtures in tests/support. What it
# says of the code holds of the code:
# - its sentence on dependencies ("`cli` uses `options`, ... ; `options` uses ...") says for
#   each library of src/ exactly which others it links, each of those is included by one of
#   its files, no file includes a header of another folder (a header-only one aside), a
#   remark that names modules ("`io` (only its `environment`)") names all that are included
#   of that library, the libraries form no cycle, and those said to know nothing of Slack
#   do not mention it;
# - the files it lists as reading or changing the environment, writing to a stream or
#   catching an exception are exactly those that call getenv, setenv, write(2), fwrite,
#   std::cout, an io::Output's Write and the like, or hold a catch;
# - what it says one library names of another ("What `cli` names of `slack`") is the set
#   of names of that namespace that the library's files use;
# - a function or type that another folder of src/ uses is named in upper camel case, a
#   constant with k, unless the page lists it among the names that stay as they are.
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

# The code of src/ without its comments (a "//" after a colon or a quote is part of a URL in a
# string, not a comment), as "file:line" lines.
code() { grep -rnHE --include='*.cc' --include='*.h' '' "$@" | sed -E 's#(^[^:]*:[0-9]+:.*[^:"])?//.*$#\1#; s#^([^:]*:[0-9]+:)//.*$#\1#'; }
# The files of those lines that match the extended regular expression $1.
files_matching() { code src | grep -E "^[^:]*:[0-9]+:.*$1" | cut -d: -f1 | sort -u | tr '\n' ' ' || true; }

# Folders of src/ that are a header only: no sources and no library, included by any.
header_only=()
for dir in src/*/; do
  dir=${dir%/}
  [ -f "$dir/CMakeLists.txt" ] && continue
  if find "$dir" -name '*.cc' | grep -q .; then
    fail "src/${dir#src/} has sources but no CMakeLists.txt"
  fi
  header_only+=("${dir#src/}")
done

# What the page says each library uses: "name: lib lib ...".
said_uses() {
  tr ';' '\n' <<<"$dependencies_raw" | sed 's/\. /\n/g' | grep -E "\`$1\` uses " | sed "s#.*\`$1\` uses ##" |
    sed 's/([^)]*)//g' | grep -oE '`[a-z_]+`' | tr -d '`' | sort -u | tr '\n' ' ' || true
}
dependencies_raw=$(awk '/^Dependencies point one way:/ { on = 1 } on && /^$/ { exit } on' "$page" |
  tr '\n' ' ')
# The folders of src/ whose headers the code in $1 (a folder or file) includes, itself aside.
included_folders() {
  code "$1" | grep -oE '#include "[a-z_]+/[a-z0-9_]+\.h"' | sed -E 's/#include "([a-z_]+)\/.*/\1/' |
    grep -vxF "$2" | sort -u | tr '\n' ' ' || true
}
edges=""
for dir in src/*/ src/main.cc; do
  dir=${dir%/}
  name=${dir#src/} key=${dir#src/}
  [ -f "$dir/CMakeLists.txt" ] || [ -f "$dir" ] || continue
  [ -f "$dir" ] && key=$dir  # src/main.cc, named by its path
  said=$(said_uses "$key")
  [ -n "$said" ] || [ "$name" != main.cc ] || fail "does not say what \`src/main.cc\` uses"
  included=$(included_folders "$dir" "$name")
  for folder in $included; do
    case " $said ${header_only[*]} " in
    *" $folder "*) ;;
    *)
      where=$(code "$dir" | grep -E "#include \"$folder/" | cut -d: -f1 | sort -u | tr '\n' ' ')
      fail "says \`$key\` uses: ${said:-nothing}; but these include headers of src/$folder: ${where% }"
      ;;
    esac
  done
  for lib in $said; do
    case " $included " in
    *" $lib "*) ;;
    *) fail "says \`$key\` uses \`$lib\`, but no file of src/$name includes a header of src/$lib" ;;
    esac
    edges+="$name $lib"$'\n'
  done
  # A remark after a library that names modules of it: "`http` uses `io` (only its `environment`)".
  clauses=$(tr ';' '\n' <<<"$dependencies_raw" | sed 's/\. /\n/g' | grep -E "\`$key\` uses " |
    sed "s#.*\`$key\` uses ##" || true)
  while IFS= read -r item; do
    [ -n "$item" ] || continue
    lib=$(grep -oE '^`[a-z_]+`' <<<"$item" | tr -d '`')
    modules=$(sed 's/^`[a-z_]*`//' <<<"$item" | grep -oE '`[a-z_]+`' | tr -d '`' | sort -u |
      tr '\n' ' ' || true)
    [ -n "$modules" ] || continue
    headers=$(code "$dir" | grep -oE "#include \"$lib/[a-z0-9_]+\.h\"" |
      sed -E "s/#include \"$lib\/([a-z0-9_]+)\.h\"/\1/" | sort -u | tr '\n' ' ' || true)
    [ "$headers" = "$modules" ] ||
      fail "says \`$name\` uses of \`$lib\`: $modules; src/$name includes of src/$lib: ${headers:-nothing}"
  done < <(grep -oE '`[a-z_]+`( *\([^)]*\))?' <<<"$clauses")
done
# One way: no library uses itself through others.
if ! loop=$(tsort <<<"$edges" 2>&1 >/dev/null) || [ -n "$loop" ]; then
  fail "the libraries it says use each other form a cycle: $(tr '\n' ' ' <<<"$loop")"
fi
# "`http` and `json` know nothing of Slack."
ignorant=$(grep -oE '(`[a-z_]+`( and |, )?)+ know nothing of Slack' <<<"$dependencies_raw" |
  grep -oE '`[a-z_]+`' | tr -d '`' || true)
[ -n "$ignorant" ] || fail "no longer says which libraries know nothing of Slack (has the test gone stale?)"
for name in $ignorant; do
  mentions=$(grep -rilE 'slack' "src/$name" | tr '\n' ' ' || true)
  [ -z "$mentions" ] || fail "says \`$name\` knows nothing of Slack, but these mention it: ${mentions% }"
done

# The list of "- **What**: `src/...` (...), ..." items: the files it names outside remarks.
listed() {
  awk -v head="- **$1**:" 'index($0, head) == 1 { on = 1; print; next }
    on && /^  / { print; next } { on = 0 }' "$page" | tr '\n' ' ' |
    sed 's/([^)]*)//g' | grep -oE '`src/[^`]+`' | tr -d '`' | sort -u | tr '\n' ' ' || true
}
# The names each library's code takes from another namespace: "- **What `a` names of `b`**:".
named() {
  awk -v head="- **What \`$1\` names of \`$2\`**:" 'index($0, head) == 1 { on = 1; sub(/^[^:]*:/, ""); print; next }
    on && /^  / { print; next } { on = 0 }' "$page" | tr '\n' ' ' |
    sed 's/([^)]*)//g' | grep -oE '`[A-Za-z_]+`' | tr -d '`' | sort -u | tr '\n' ' ' || true
}
check_files() {
  local claim=$1 found=$2 said
  said=$(listed "$claim")
  [ -n "$said" ] || fail "has no item \"- **$claim**:\" naming files of src/"
  [ "$said" = "$found" ] || fail "says $claim in: ${said:-nothing}; the code does in: ${found:-nothing}"
}
check_files "The environment read" \
  "$(files_matching '(^|[^A-Za-z0-9_])(secure_getenv|getenv|environ|__environ)([^A-Za-z0-9_]|$)')"
check_files "The environment changed" \
  "$(files_matching '(^|[^A-Za-z0-9_])(setenv|unsetenv|putenv|clearenv)[[:space:]]*\(')"
# A stream: a file descriptor, a FILE, an iostream, or an io::Output.
check_files "A stream written" "$(files_matching \
  '((^|[^A-Za-z0-9_.>])(write|writev|pwrite|fwrite|fputs|fputc|putc|puts|putchar|printf|fprintf|vprintf|vfprintf|dprintf|perror|syslog|ERR_print_errors_fp|BIO_new_fp)[[:space:]]*\(|std::(cout|cerr|clog|wcout|wcerr|ostream)|(\.|->)Write[[:space:]]*\()')"
check_files "An exception caught" "$(files_matching '(^|[^A-Za-z0-9_])catch[[:space:]]*\(')"

seams=$(grep -oE '^- \*\*What `[a-z_]+` names of `[a-z_]+`\*\*:' "$page" | grep -oE '`[a-z_]+`' | tr -d '`' |
  paste -d' ' - - || true)
[ -n "$seams" ] || fail "has no item \"- **What \`a\` names of \`b\`**:\" (has the test gone stale?)"
while read -r from to; do
  [ -n "$from" ] || continue
  used=$(code "src/$from" | grep -oE "(^|[^A-Za-z0-9_:])$to::[A-Za-z_]+" | sed "s/.*$to:://" |
    sort -u | tr '\n' ' ' || true)
  said=$(named "$from" "$to")
  [ "$said" = "$used" ] ||
    fail "says \`$from\` names of \`$to\`: ${said:-nothing}; src/$from names: ${used:-nothing}"
done <<<"$seams"

# The naming rule for what crosses folders: "function or type that another folder of `src/`
# uses | upper camel case"; the names of "The names that hookcast's behaviour is described by
# stay as they are: ..." aside.
grep -qF '| function or type that another folder of `src/` uses | upper camel case |' "$page" ||
  fail "no longer states the naming rule for what another folder uses (has the test gone stale?)"
kept=" $(awk '/^The names that hookcast.s behaviour is described by stay as they are:/ { on = 1 }
  on && /^$/ { exit } on' "$page" | sed 's/.*stay as they are://; s/Every other name.*//' |
  grep -oE '`[A-Za-z_]+`' | tr -d '`' | tr '\n' ' ')"
namespaces=$(for dir in src/*/; do basename "$dir"; done | tr '\n' '|')
namespaces=${namespaces%|}
for dir in src/*/ src/main.cc; do
  dir=${dir%/}
  name=${dir#src/}
  while IFS=' ' read -r file used; do
    [ -n "$used" ] || continue
    case $used in
    "$name"::*) continue ;;
    esac
    short=${used##*::}
    case "$kept" in *" $short "*) continue ;; esac
    fail "names in lower camel case what another folder uses: $used (in $file)"
  done < <(code "$dir" | sed -E 's/^([^:]*):[0-9]+:(.*)/\1 \2/' |
    grep -oE "^[^ ]+ |(^|[^A-Za-z0-9_:])($namespaces)::[a-z][A-Za-z0-9_]*" |
    awk '/^[^ ]+ $/ { file = $1; next } { sub(/^[^a-z]*/, ""); if ($0 !~ /::k[A-Z]/) print file, $0 }' |
    sort -u)
done
exit $failed
