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

# hookcast-<version>-linux-<machine>.tar.gz, holding the folder of the same name with the
# tree that `cmake --install` lays out under its prefix.
set(CPACK_PACKAGE_FILE_NAME hookcast-${HOOKCAST_PACKAGE_VERSION}-linux-${HOOKCAST_ARCH})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # hookcast_<version>_<architecture>.deb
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

include(CPack)
