# Shared by scripts/run and scripts/test: installs missing Debian packages and builds.
# Sourced, not run.

# The packages needed to build hookcast.
HOOKCAST_BUILD_PACKAGES=(g++ cmake ninja-build pkg-config libcurl4-openssl-dev libssl-dev
  libutf8proc-dev libidn2-dev ca-certificates)

# What the portable preset (HOOKCAST_PORTABLE) needs besides: git for the version, a C
# compiler and dpkg-dev (dpkg-source, patch, dpkg-buildflags) for libcurl from Debian's
# curl source, and the .a files of what it links in.
HOOKCAST_PORTABLE_PACKAGES=(git gcc libc6-dev dpkg-dev libssl-dev libnghttp2-dev libc-ares-dev
  libbrotli-dev libzstd-dev zlib1g-dev libunistring-dev)

# Whether the package is installed for the machine's own architecture (or is one for all
# architectures). On a machine with a second dpkg architecture, dpkg-query prints a status
# for each architecture a package is known in.
package_installed() {
  local native
  native=$(dpkg --print-architecture 2>/dev/null) || return 1
  dpkg-query -W -f='${Architecture} ${Status}\n' "$1" 2>/dev/null |
    grep -qxE "($native|all) install ok installed"
}

# Installs those of the named packages that are not installed yet.
ensure_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    package_installed "$pkg" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "missing packages: ${missing[*]}; install them as root (apt-get install ${missing[*]})" >&2
      return 1
    fi
    sudo=(sudo)
  fi
  echo "installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  # Another apt-get (a second build running side by side) is waited for, not failed on.
  local lock=(-o DPkg::Lock::Timeout=600)
  "${sudo[@]}" apt-get "${lock[@]}" update -qq >&2 || return 1
  "${sudo[@]}" apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}" >&2 ||
    return 1
}

# Installs those of the named packages that this release's archive has and that are not
# installed yet; each one the archive lacks is named on standard error and left out, and
# the tests that would use it say that they skip. Called after ensure_packages, whose
# apt-get update gives a fresh machine its package lists.
ensure_available_packages() {
  local pkg candidate available=()
  for pkg in "$@"; do
    # Read to its end: a reader that stops early would fail the pipe under pipefail.
    candidate=$(apt-cache policy "$pkg" 2>/dev/null | awk '$1 == "Candidate:" { c = $2 } END { print c }')
    if package_installed "$pkg" || { [ -n "$candidate" ] && [ "$candidate" != "(none)" ]; }; then
      available+=("$pkg")
    else
      echo "not in this release's archive, left out: $pkg" >&2
    fi
  done
  [ ${#available[@]} -eq 0 ] || ensure_packages "${available[@]}"
}

# Brings those of the named packages that are installed for the machine's own architecture
# to the version the archive has now, where it has a newer one. The portable build links
# them in, and its sources tar can hold only versions that the archive still has: Debian's
# archive keeps the current version of each package, not the ones it superseded.
ensure_current_packages() {
  local native pkg installed candidate stale=()
  native=$(dpkg --print-architecture) || return 1
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || {
      echo "cannot bring $* up to date: not root, and no sudo" >&2
      return 1
    }
    sudo=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  local lock=(-o DPkg::Lock::Timeout=600)
  "${sudo[@]}" apt-get "${lock[@]}" update -qq >&2 || return 1
  for pkg in "$@"; do
    installed=$(dpkg-query -W -f='${Version}' "$pkg:$native" 2>/dev/null) || continue
    candidate=$(apt-cache policy "$pkg:$native" 2>/dev/null | awk '$1 == "Candidate:" { c = $2 } END { print c }')
    if [ -n "$candidate" ] && [ "$candidate" != "(none)" ] && [ "$candidate" != "$installed" ]; then
      stale+=("$pkg")
    fi
  done
  [ ${#stale[@]} -eq 0 ] && return 0
  echo "upgrading, for sources the archive still has: ${stale[*]}" >&2
  "${sudo[@]}" apt-get "${lock[@]}" install -y -qq --only-upgrade --no-install-recommends \
    "${stale[@]}" >&2
}

# The packages whose libraries the native portable build links in (glibc's, the C++
# runtime's of the installed g++, utf8proc's and the portable packages' libraries), brought
# up to date: their sources go into the release's sources tar.
ensure_current_linked_packages() {
  local major
  major=$(g++ -dumpversion) && major=${major%%.*}
  ensure_current_packages "${HOOKCAST_PORTABLE_PACKAGES[@]}" libutf8proc-dev \
    "libstdc++-$major-dev" "libgcc-$major-dev"
}

# build_preset PRESET [FOLDER [CMAKE-ARGUMENT...]]: configures PRESET (once) into FOLDER
# (the preset's own, build/PRESET, by default) with the arguments given, and builds it,
# quietly unless something fails. A cross build is a preset configured into a folder of
# its own with a toolchain file (build_cross, in cross.sh).
build_preset() {
  local preset=$1 dir=${2:-build/$1} log
  shift
  [ $# -eq 0 ] || shift
  log=$(mktemp)
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    if ! cmake --preset "$preset" -B "$dir" "$@" >"$log" 2>&1; then
      cat "$log" >&2
      rm -f "$log"
      return 1
    fi
  fi
  if ! cmake --build "$dir" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
}

# Whether the cmake on PATH is as new as the presets need (their cmakeMinimumRequired);
# says which version is needed when it is not.
cmake_new_enough() {
  local presets needed have
  presets=$(dirname "${BASH_SOURCE[0]}")/../../CMakePresets.json
  needed=$(tr -d ' \n' <"$presets" |
    sed -n 's/.*"cmakeMinimumRequired":{"major":\([0-9]*\),"minor":\([0-9]*\),"patch":\([0-9]*\)}.*/\1.\2.\3/p')
  have=$(cmake --version 2>/dev/null | sed -n '1s/^cmake version \([0-9][0-9.]*\).*/\1/p')
  if [ -z "$have" ]; then
    echo "cmake does not say its version; the build needs CMake $needed or newer" >&2
    return 1
  fi
  if [ "$(printf '%s\n%s\n' "$needed" "$have" | sort -V | head -n 1)" != "$needed" ]; then
    echo "CMake $have is too old: the build needs CMake $needed or newer" \
      "(Debian 12 or newer has it)" >&2
    return 1
  fi
}
