#!/usr/bin/env bash
# Debian's lintian on the Debian package made from an already built tree: no error and no
# warning, and in a hardened build (HOOKCAST_HARDENING, without sanitizers) none of the
# informational tags that mean a missing hardening flag or an unstripped section, except
# those accepted below (and in the README). Exits 77 (skipped) without lintian or what
# CPack needs to make the package.
# Usage: lintian_test.sh <cpack> <build directory> <1 if hardened, else 0>
#        <1 if statically linked (HOOKCAST_PORTABLE), else 0>
set -euo pipefail
cpack=$1 build=$2 hardened=$3 portable=${4:-0}

if [ "$portable" = 1 ]; then
  # Debian's policy wants the libraries shared; the statically linked executable ships on
  # its own, not as a Debian package.
  echo "a statically linked build is not the one packaged for Debian"
  exit 77
fi

for tool in lintian dpkg-deb dpkg-shlibdeps file; do
  if ! command -v $tool >/dev/null; then
    echo "$tool is not installed (Debian's lintian, dpkg-dev and file)"
    exit 77
  fi
done

# hardening-no-fortify-functions: the program calls memcpy, memmove, memset and read only
# with buffers whose size the compiler cannot know, so _FORTIFY_SOURCE has no call to
# check and nothing of it shows in the binary; that it is compiled in is checked below.
accepted='^(hardening-no-fortify-functions)$'

. "$(dirname "$0")/cpack.sh"
make_package "$cpack" "$build" DEB

if ! timeout 80 lintian --no-cfg --display-info --pedantic "$package" >"$work/tags" 2>"$work/err"; then
  # lintian's own status says nothing more than its tags do, unless it printed none.
  [ -s "$work/tags" ] || { cat "$work/err" >&2; exit 1; }
fi

failed=0
while IFS= read -r line; do
  [[ $line =~ ^([A-Z]):\ hookcast:\ ([a-z0-9+.-]+) ]] || continue
  severity=${BASH_REMATCH[1]} tag=${BASH_REMATCH[2]}
  [[ $tag =~ $accepted ]] && continue
  case $severity in
  E | W) ;;
  I) [ "$hardened" = 1 ] && [[ $tag =~ ^(hardening-|binary-has-unneeded-section) ]] || continue ;;
  *) continue ;;
  esac
  echo "lintian: $line" >&2
  failed=1
done <"$work/tags"

# _FORTIFY_SOURCE=2 with optimisation in every compilation of the program's own code.
if [ "$hardened" = 1 ]; then
  mapfile -t commands < <(grep -E '"command": .*/src/([a-z]+/)?[a-z0-9_]+\.cc"' \
    "$build/compile_commands.json" || true)
  [ ${#commands[@]} -gt 0 ] || { echo "no compilation of src/ in compile_commands.json" >&2; failed=1; }
  unfortified=0
  for command in "${commands[@]}"; do
    if [[ $command != *-D_FORTIFY_SOURCE=2* || ! $command =~ \ -O[23s]\  ]]; then
      [ $unfortified -gt 0 ] || echo "compiled without _FORTIFY_SOURCE=2 and optimisation: $command" >&2
      unfortified=$((unfortified + 1))
    fi
  done
  if [ $unfortified -gt 0 ]; then
    echo "$unfortified of ${#commands[@]} compilations of src/ without them" >&2
    failed=1
  fi
fi
exit $failed
