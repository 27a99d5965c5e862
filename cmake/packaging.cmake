# The Debian package, made by `cpack -G DEB` in a build tree (the release preset's for
# one to ship). Its runtime dependencies are computed by dpkg-shlibdeps (Debian's
# dpkg-dev) from the libraries that the installed binary links.

set(HOOKCAST_PACKAGE_MAINTAINER "hookcast maintainers <maintainers@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME hookcast)
set(CPACK_PACKAGE_VERSION ${HOOKCAST_PACKAGE_VERSION})  # cmake/version.cmake
set(CPACK_PACKAGE_CONTACT ${HOOKCAST_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "post one message to a Slack incoming webhook")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # hookcast_<version>_<architecture>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${HOOKCAST_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DESCRIPTION
    "hookcast sends the words of its command line, or its standard input, to a
Slack incoming webhook in one HTTP POST, optionally with a bold title, and
reports the outcome through its output and exit status, for use from
scripts, cron jobs and CI steps.")

include(CPack)
