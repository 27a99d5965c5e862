# The architecture that the build is for (the machine's own, or the one of a toolchain
# file in cmake/toolchains/), in the names that the release's files carry. Every
# per-architecture name of the build comes from here:
#   HOOKCAST_ARCH      the processor as `uname -m` names it: the portable executable
#                      hookcast-<version>-linux-<HOOKCAST_ARCH> and the .tar.gz
#   HOOKCAST_DEB_ARCH  Debian's name of it: the package's Architecture field and file name,
#                      and the arm64 or amd64 twin of a multiarch package whose version is
#                      reported
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" HOOKCAST_ARCH)
if(HOOKCAST_ARCH MATCHES "^(x86_64|amd64)$")
  set(HOOKCAST_ARCH x86_64)
  set(HOOKCAST_DEB_ARCH amd64)
elseif(HOOKCAST_ARCH MATCHES "^(aarch64|arm64)$")
  set(HOOKCAST_ARCH aarch64)
  set(HOOKCAST_DEB_ARCH arm64)
elseif(NOT CMAKE_CROSSCOMPILING)
  # Another machine builds for itself: Debian's name is dpkg's own.
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE HOOKCAST_DEB_ARCH
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
else()
  message(FATAL_ERROR "no Debian architecture is known for ${CMAKE_SYSTEM_PROCESSOR}")
endif()
message(STATUS "architecture: ${HOOKCAST_ARCH} (Debian ${HOOKCAST_DEB_ARCH})")
