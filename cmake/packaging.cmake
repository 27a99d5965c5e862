# The packages, made by `cpack` in a build tree (the release preset's for one to ship): a
# Debian package, and a .tar.gz of the installed tree for other systems, both with the
# version of cmake/version.cmake in their names. The Debian package's dependencies on
# libraries are computed by dpkg-shlibdeps (Debian's dpkg-dev) from the libraries that the
# installed binary links.

set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_NAME hookcast)
set(CPACK_PACKAGE_VERSION ${HOOKCAST_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT ${HOOKCAST_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "post one message to a Slack incoming webhook")
set(CPACK_STRIP_FILES ON)

# hookcast-<version>-<system><release>-<architecture>.tar.gz (hookcast-1.2.0-debian12-amd64
# on Debian 12), named for the system it was built on and for, since it loads that system's
# libraries: it holds the folder of the same name, with README.md and LICENSE at its top and
# the tree that `cmake --install` lays out under its prefix. Without /etc/os-release the
# system is "linux". The architecture is the one the binary is built for (Debian's name).
cmake_host_system_information(RESULT _system QUERY DISTRIB_ID)
cmake_host_system_information(RESULT _release QUERY DISTRIB_VERSION_ID)
if(NOT _system)
  set(_system linux)
  set(_release "")
endif()
string(TOLOWER "${_system}${_release}-${HOOKCAST_DEB_ARCH}" _platform)
string(REGEX REPLACE "[^a-z0-9._+~-]" "" _platform "${_platform}")
set(CPACK_PACKAGE_FILE_NAME hookcast-${HOOKCAST_PACKAGE_VERSION}-${_platform})

# hookcast_<version>_<architecture>.deb, the version with the release it is built on and for
# (hookcast_1.2.0+deb12_amd64.deb; cmake/version.cmake), since dpkg-shlibdeps names that
# release's library packages in its Depends.
set(CPACK_DEBIAN_PACKAGE_VERSION ${HOOKCAST_DEB_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The architecture the binary is built for, not dpkg's own, which CPack would take: they
# differ in a cross build. dpkg-shlibdeps finds the libraries of the binary's architecture
# (the multiarch twins) by itself.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${HOOKCAST_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${HOOKCAST_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# hookcast exists to make HTTPS requests: without a trust store (an image installed with
# --no-install-recommends) every delivery would fail its certificate check.
set(CPACK_DEBIAN_PACKAGE_DEPENDS ca-certificates)
set(CPACK_PACKAGE_DESCRIPTION
    "hookcast sends the words of its command line, or its standard input, to a
Slack incoming webhook in one HTTP POST, optionally with a bold title, and
reports the outcome through its output and exit status, for use from
scripts, cron jobs and CI steps.")

# Both packages are made again from what CPack made, so that building the same commit
# twice gives the same bytes whatever the umask, user, file system order or clock
# (cmake/reproducible_packages.cmake), and each gets a .sha256 beside it, in sha256sum's
# format. The time of every file is HOOKCAST_SOURCE_DATE_EPOCH when it is known.
find_program(HOOKCAST_TAR tar REQUIRED)
find_program(HOOKCAST_DPKG_DEB dpkg-deb)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/reproducible_packages.cmake)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_HOOKCAST_SOURCE_DATE_EPOCH "${HOOKCAST_SOURCE_DATE_EPOCH}")
set(CPACK_HOOKCAST_TOP_FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_HOOKCAST_TAR ${HOOKCAST_TAR})
set(CPACK_HOOKCAST_GZIP ${HOOKCAST_GZIP})
set(CPACK_HOOKCAST_DPKG_DEB "${HOOKCAST_DPKG_DEB}")
set(CPACK_HOOKCAST_DEB_FILES
    ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides=usr/share/lintian/overrides/hookcast)

include(CPack)
