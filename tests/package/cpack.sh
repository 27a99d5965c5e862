# Shared by the package checks: makes one kind of package from an already built tree, as
# `cpack` does for a release, in a fresh folder that is removed on exit. Sourced, not run.

# make_package <cpack> <build directory> <generator>: sets `work` to the folder and
# `package` to the one package made in it; ends the check when cpack fails.
make_package() {
  local cpack=$1 build=$2 generator=$3
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  if ! timeout 50 "$cpack" -G "$generator" --config "$build/CPackConfig.cmake" -B "$work" \
    >"$work/log" 2>&1; then
    cat "$work/log" >&2
    exit 1
  fi
  local made=()
  mapfile -t made < <(find "$work" -maxdepth 1 -type f \( -name '*.deb' -o -name '*.tar.gz' \))
  if [ ${#made[@]} -ne 1 ]; then
    echo "expected one package, got: ${made[*]}" >&2
    exit 1
  fi
  package=${made[0]}
}
