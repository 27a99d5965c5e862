# Cross-compiling for 64-bit ARM Linux on a Debian machine of another architecture, with
# Debian's cross toolchain (crossbuild-essential-arm64) and Debian's arm64 packages
# installed beside the machine's own as multiarch twins (dpkg --add-architecture arm64;
# scripts/portable --arch aarch64 does both). A build for aarch64 is one of the presets
# given this file, into a folder of its own:
#   cmake --preset portable -B build/portable-aarch64 \
#     --toolchain cmake/toolchains/aarch64-linux-gnu.cmake \
#     -DHOOKCAST_PORTABLE_CURL_DIR="$PWD/build/curl-debian-aarch64"
#
# The cross toolchain brings its own copy of the C library (libc6-dev-arm64-cross, under
# /usr/aarch64-linux-gnu), which lags behind the archive's security updates; its compiler
# searches that copy before the multiarch folders. Here the multiarch libc6-dev:arm64 is
# taken instead, headers and libraries alike, so that what is linked in is the C library
# of the version that the build reports.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# pkg-config reads the arm64 packages' .pc files and nothing of the build machine's.
set(PKG_CONFIG_EXECUTABLE pkg-config CACHE FILEPATH "pkg-config")
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Libraries, headers and packages of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# _hookcast_cross_includes(LANG OUT): the compiler's own header search list for LANG, in
# its order, without the cross toolchain's C library folder; the multiarch folders that
# follow it in that list take its place.
function(_hookcast_cross_includes lang out)
  execute_process(COMMAND aarch64-linux-gnu-gcc -x ${lang} -E -v /dev/null
                  OUTPUT_QUIET ERROR_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "aarch64-linux-gnu-gcc does not run: on Debian "
                        "`apt-get install crossbuild-essential-arm64`")
  endif()
  string(REGEX REPLACE ".*#include <...> search starts here:\n" "" text "${text}")
  string(REGEX REPLACE "\nEnd of search list.*" "" text "${text}")
  string(REPLACE "\n" ";" dirs "${text}")
  file(REAL_PATH /usr/aarch64-linux-gnu/include cross_libc)
  set(flags "-nostdinc")
  foreach(dir IN LISTS dirs)
    string(STRIP "${dir}" dir)
    file(REAL_PATH "${dir}" real)
    if(NOT real STREQUAL cross_libc)
      string(APPEND flags " -isystem ${real}")
    endif()
  endforeach()
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

_hookcast_cross_includes(c _c_includes)
_hookcast_cross_includes(c++ _cxx_includes)
set(CMAKE_C_FLAGS_INIT "${_c_includes}")
set(CMAKE_CXX_FLAGS_INIT "${_cxx_includes}")
# Start files and libraries from the multiarch folders first.
set(_multiarch_libs "-B/usr/lib/aarch64-linux-gnu/ -L/usr/lib/aarch64-linux-gnu -L/lib/aarch64-linux-gnu")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_multiarch_libs}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_multiarch_libs}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_multiarch_libs}")
