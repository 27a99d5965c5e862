# The Debian package, made by `cpack -G DEB` in a build tree (the release preset's for
# one to ship). Its runtime dependencies are computed by dpkg-shlibdeps (Debian's
# dpkg-dev) from the libraries that the installed binary links.

set(HOOKCAST_PACKAGE_MAINTAINER "hookcast maintainers <maintainers@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

# The package version follows the build strings where they come from git, so that a
# package of a later commit sorts after the one before it: a tag v1.2.0 gives 1.2.0, three
# commits after it 1.2.0+3.g<commit>, an untagged history the project version followed by
# +g<commit>, and uncommitted changes add "dirty" (1.2.0+dirty, 0.1.0+g<commit>.dirty). A
# build that is not stamped from git has the project version.
set(_version ${PROJECT_VERSION})
set(_local "")  # what follows the "+": commits since the tag, the commit, "dirty"
if(HOOKCAST_VERSION MATCHES "^v?([0-9]+(\\.[0-9A-Za-z~]+)+)(-([0-9]+)-g([0-9a-f]+))?(-dirty)?$")
  set(_version ${CMAKE_MATCH_1})
  if(CMAKE_MATCH_4)
    list(APPEND _local ${CMAKE_MATCH_4} g${CMAKE_MATCH_5})
  endif()
elseif(NOT HOOKCAST_COMMIT STREQUAL "none")
  list(APPEND _local g${HOOKCAST_COMMIT})
endif()
if(HOOKCAST_VERSION MATCHES "-dirty$")
  list(APPEND _local dirty)
endif()
if(_local)
  list(JOIN _local "." _local)
  string(APPEND _version "+${_local}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME hookcast)
set(CPACK_PACKAGE_VERSION ${_version})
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
