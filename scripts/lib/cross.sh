# Shared by scripts/portable and scripts/test for a build for another architecture
# (--arch aarch64): Debian's cross toolchain, the target's packages as multiarch twins of
# the machine's own, and qemu's user-mode emulation for running what was built. Sourced
# after setup.sh, not run.

# The architectures a build can be for besides the machine's own, as `uname -m` names
# them, and Debian's names of them.
declare -A HOOKCAST_DEB_ARCHES=([aarch64]=arm64)

# What the portable build for aarch64 needs besides HOOKCAST_BUILD_PACKAGES' tools: the
# cross compiler and the arm64 .a files of what it links in, the C library among them.
HOOKCAST_AARCH64_PACKAGES=(git dpkg-dev crossbuild-essential-arm64 libc6-dev:arm64
  libssl-dev:arm64 libnghttp2-dev:arm64 libc-ares-dev:arm64 libbrotli-dev:arm64
  libzstd-dev:arm64 zlib1g-dev:arm64 libidn2-dev:arm64 libunistring-dev:arm64
  libutf8proc-dev:arm64)
# What the Debian package for aarch64 needs besides (the release preset cross-built, then
# cpack): libcurl's headers and shared library for arm64, which that build links, and the
# C++ runtime for arm64 as dpkg knows it, in which dpkg-shlibdeps finds libstdc++.so.6
# (the cross compiler's own copy is not a package of that architecture); and file, which
# cpack's Debian generator runs.
HOOKCAST_AARCH64_RELEASE_PACKAGES=(libcurl4-openssl-dev:arm64 libstdc++6:arm64 file)
# What the test suite for aarch64 needs besides: its libraries for arm64, and qemu.
HOOKCAST_AARCH64_TEST_PACKAGES=(libgtest-dev:arm64 libcpp-httplib-dev:arm64 qemu-user-static
  iproute2)

# A build for another architecture is one of the presets (portable, portable-test, release,
# release-test) configured with that architecture's toolchain file,
# cmake/toolchains/<arch>-linux-gnu.cmake, into a folder of its own: the preset's folder
# with the architecture after its first word (build/portable-aarch64,
# build/portable-aarch64-test, build/release-aarch64, build/release-aarch64-test). A
# portable build's libcurl is built in build/curl-debian-<arch>, apart from the machine's
# own in build/curl-debian.

# cross_folder <preset> <arch>: prints the build folder of <preset> built for <arch>.
cross_folder() {
  local first=${1%%-*}
  echo "build/$first-$2${1#"$first"}"
}

# cross_options <preset> <arch>: sets the array cross_args to the cmake arguments that
# configure <preset> for <arch>.
cross_options() {
  cross_args=(--toolchain "$PWD/cmake/toolchains/$2-linux-gnu.cmake")
  case $1 in
  portable*) cross_args+=("-DHOOKCAST_PORTABLE_CURL_DIR=$PWD/build/curl-debian-$2") ;;
  esac
}

# build_cross <preset> <arch>: build_preset for <arch>, in its cross_folder.
build_cross() {
  local cross_args
  cross_options "$1" "$2"
  build_preset "$1" "$(cross_folder "$1" "$2")" "${cross_args[@]}"
}

# check_arch <arch>: fails with a usage line unless a build for <arch> is known here.
check_arch() {
  if [ -z "${HOOKCAST_DEB_ARCHES[$1]:-}" ]; then
    echo "unknown architecture: $1 (known: ${!HOOKCAST_DEB_ARCHES[*]})" >&2
    return 2
  fi
}

# ensure_foreign_packages <arch> <package>...: adds Debian's architecture of <arch> to
# dpkg's, saying so first, and installs the missing packages, unless apt would remove an
# installed package to do so (a twin must have the version of the machine's own package,
# and a machine that holds back an update cannot have both): then it stops and says what
# apt would remove.
ensure_foreign_packages() {
  local arch=$1 deb=${HOOKCAST_DEB_ARCHES[$1]}
  shift
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  if ! dpkg --print-foreign-architectures | grep -qx "$deb"; then
    echo "adding the $deb architecture to dpkg (dpkg --add-architecture $deb), for the" \
      "$arch packages the build links" >&2
    "${sudo[@]}" dpkg --add-architecture "$deb" || return 1
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq >&2 || return 1
  fi
  local missing=() pkg
  for pkg in "$@"; do
    if [ "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null)" != "install ok installed" ]; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing for the $arch build: ${missing[*]}" >&2
  local removed
  removed=$(apt-get -s -o DPkg::Lock::Timeout=600 install --no-install-recommends "${missing[@]}" 2>&1 |
    sed -n 's/^Remv \([^ ]*\).*/\1/p') || true
  if [ -n "$removed" ]; then
    echo "installing ${missing[*]} would remove: $removed;" \
      "not installing (install the same versions of the machine's packages first)" >&2
    return 1
  fi
  install_twins "${missing[@]}"
}

# install_twins <package>...: ensure_packages for multiarch twins. A twin whose manual page
# or documentation differs in its bytes from the machine's own package's (Debian 13's
# libpsl-dev for arm64 and amd64, built apart, compress libpsl.3 differently) cannot be
# unpacked beside it: dpkg refuses to overwrite a shared file with other contents. Such a
# file, when it is under /usr/share/man or /usr/share/doc, is left out by a dpkg
# path-exclude in /etc/dpkg/dpkg.cfg.d/hookcast-multiarch, which is said on standard error
# (later installs of that package leave it out too), and the failed install is finished
# and tried again.
install_twins() {
  local log attempt shared file sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  log=$(mktemp)
  for attempt in 1 2 3 4 5; do
    if ensure_packages "$@" 2>"$log"; then
      cat "$log" >&2
      rm -f "$log"
      return 0
    fi
    cat "$log" >&2
    shared=$(sed -n "s#^ trying to overwrite shared '\(/usr/share/\(man\|doc\)/[^']*\)', which is different from other instances of package .*#\1#p" "$log")
    [ -n "$shared" ] || break
    for file in $shared; do
      echo "leaving $file out of dpkg's installs (path-exclude in" \
        "/etc/dpkg/dpkg.cfg.d/hookcast-multiarch): a twin has it with other bytes" >&2
      echo "path-exclude=$file" | "${sudo[@]}" tee -a /etc/dpkg/dpkg.cfg.d/hookcast-multiarch >/dev/null
    done
    # The install that failed is finished first: apt installs nothing more while it is not.
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -f \
      install -y -qq --no-install-recommends >&2 || break
  done
  rm -f "$log"
  return 1
}

# run_emulated <arch> <command>...: runs the command where the kernel starts <arch>
# executables with qemu-<arch>-static: in a user namespace of its own, whose binfmt_misc
# holds that one entry, with a mount namespace and a loopback-only network namespace of
# its own. The machine's binfmt_misc is left as it is. The entry's flags: P, so that
# argv[0] reaches the program as it was given; F, so that qemu is opened once, here, and
# still runs programs started in an empty root; and not O, which would hand the program's
# file to qemu as a descriptor of its own, one that a program started with a closed
# standard input would find as its descriptor 0.
run_emulated() {
  local arch=$1
  shift
  local qemu
  qemu=$(command -v "qemu-$arch-static") || {
    echo "no qemu-$arch-static (Debian's qemu-user-static)" >&2
    return 1
  }
  local magic mask
  case $arch in
  aarch64)
    # An ELF file of 64 bits, little-endian, for machine 183 (AArch64), of type 2 or 3.
    magic='\x7f\x45\x4c\x46\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
    mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    ;;
  *)
    check_arch "$arch"
    return
    ;;
  esac
  unshare --map-root-user --mount --net --fork -- bash -c '
    set -e
    ip link set lo up
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    printf "%s" ":qemu-$1:M::$2:$3:$4:PF" >/proc/sys/fs/binfmt_misc/register
    shift 4
    exec "$@"' run_emulated "$arch" "$magic" "$mask" "$qemu" "$@"
}
