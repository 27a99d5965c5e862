# The version of hookcast. The project version (project() in CMakeLists.txt) is its one
# source; everything else is derived from it here:
#
#   HOOKCAST_VERSION, HOOKCAST_COMMIT, HOOKCAST_DATE
#       the three build strings of --version (and of the user agent, hookcast/<version>).
#       A plain build keeps "dev", "none" and "unknown" (or what the cache variables of the
#       same names are set to). HOOKCAST_STAMP_FROM_GIT takes them from git: at the tag
#       v<project version> the version is <project version>; past it
#       <project version>-<n>-g<commit>; without that tag <project version>-g<commit>;
#       uncommitted changes add -dirty. The commit is HEAD's, the date the build time
#       (HOOKCAST_SOURCE_DATE_EPOCH, below, stands for it when known).
#   HOOKCAST_PACKAGE_VERSION
#       the same version in Debian's syntax, for the packages and their file names:
#       1.2.0, 1.2.0+3.g<commit>, 1.2.0~g<commit> (before the release, so it sorts before
#       1.2.0), with .dirty or +dirty for uncommitted changes. A version that does not
#       begin with a digit (the plain "dev") becomes <project version>~dev.
#
# HOOKCAST_VERSION_SUFFIX, when set, is appended to both (a build variant's mark, such as
# +portable).
#
#   HOOKCAST_DEB_VERSION
#       the Debian package's version: the package version with the mark of the release it
#       is built on, and so for, right after the project version: 1.2.0+deb12,
#       1.2.0+deb12+3.g<commit>, 1.2.0+deb12~g<commit>. There, and not at the end, the mark
#       keeps the order of the history within a release (1.2.0+3.g<commit>+deb12 would sort
#       before 1.2.0+deb12), and a release's package sorts before the next release's of the
#       same version, as Debian's own +deb12u1 and +deb13u1 do. The mark is
#       HOOKCAST_RELEASE_MARK: by default deb<VERSION_ID> on Debian (deb12, deb13) and
#       <ID><VERSION_ID> on another system, of /etc/os-release; empty, and the version
#       without a mark, where the system names no version (Debian's unstable).
#
#   HOOKCAST_SOURCE_DATE_EPOCH
#       the time that stands for the build time wherever one is written (the version
#       line's date, the changelog, the packages' file times): SOURCE_DATE_EPOCH when set,
#       else, in a git checkout, the date of its commit, so that building the same commit
#       twice gives the same bytes. Empty outside git with SOURCE_DATE_EPOCH unset: then the
#       build time itself is written. It is put into this configure step's environment,
#       where string(TIMESTAMP) and the tools run from here find it, and the packaging step
#       (cmake/packaging.cmake) sets it again for cpack.
set(HOOKCAST_SOURCE_DATE_EPOCH "")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(HOOKCAST_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                    OUTPUT_VARIABLE _epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE _epoch_rc ERROR_QUIET)
    if(_epoch_rc EQUAL 0 AND _epoch MATCHES "^[0-9]+$")
      set(HOOKCAST_SOURCE_DATE_EPOCH ${_epoch})
      set(ENV{SOURCE_DATE_EPOCH} ${_epoch})
    endif()
  endif()
endif()
set(HOOKCAST_VERSION "dev" CACHE STRING "Version shown by --version in a build not stamped from git")
set(HOOKCAST_COMMIT "none" CACHE STRING "Commit shown by --version in a build not stamped from git")
set(HOOKCAST_DATE "unknown" CACHE STRING "Build date shown by --version in a build not stamped from git")
set(HOOKCAST_VERSION_SUFFIX "" CACHE STRING "Appended to the version, such as +portable")

# Normal variables from here on: they shadow the cache variables of the same names, so that
# configuring again starts from the same values.
set(HOOKCAST_VERSION "${HOOKCAST_VERSION}")
set(HOOKCAST_COMMIT "${HOOKCAST_COMMIT}")
set(HOOKCAST_DATE "${HOOKCAST_DATE}")
set(_hookcast_distance "")  # commits since the tag, or empty at the tag and without it
set(_hookcast_hash "")      # the commit in the version, empty at the tag
set(_hookcast_dirty OFF)

if(HOOKCAST_STAMP_FROM_GIT)
  find_package(Git REQUIRED)
  set(HOOKCAST_VERSION ${PROJECT_VERSION})
  # --long: the distance and the commit even at the tag itself; without the tag git
  # names only the commit.
  execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --long --always --dirty --abbrev=12
                          --match v${PROJECT_VERSION}
                  WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                  OUTPUT_VARIABLE _describe OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE _describe_rc ERROR_QUIET)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=12 HEAD
                  WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                  OUTPUT_VARIABLE _commit OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE _commit_rc ERROR_QUIET)
  if(_describe_rc EQUAL 0 AND _commit_rc EQUAL 0)
    set(HOOKCAST_COMMIT ${_commit})
    if(_describe MATCHES "-dirty$")
      set(_hookcast_dirty ON)
      string(REGEX REPLACE "-dirty$" "" _describe "${_describe}")
    endif()
    if(_describe MATCHES "^v.+-([0-9]+)-g([0-9a-f]+)$")
      if(NOT CMAKE_MATCH_1 EQUAL 0)
        set(_hookcast_distance ${CMAKE_MATCH_1})
        set(_hookcast_hash ${CMAKE_MATCH_2})
      endif()
    else()
      set(_hookcast_hash ${_describe})
      execute_process(COMMAND ${GIT_EXECUTABLE} tag --points-at HEAD --list v*
                      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                      OUTPUT_VARIABLE _tags OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(_tags)
        string(REPLACE "\n" ", " _tags "${_tags}")
        message(WARNING "HEAD is tagged ${_tags}, but the project version is "
                        "${PROJECT_VERSION}: the release of a tag needs the same version in "
                        "project() of CMakeLists.txt")
      endif()
    endif()
    if(_hookcast_distance)
      string(APPEND HOOKCAST_VERSION "-${_hookcast_distance}-g${_hookcast_hash}")
    elseif(_hookcast_hash)
      string(APPEND HOOKCAST_VERSION "-g${_hookcast_hash}")
    endif()
    if(_hookcast_dirty)
      string(APPEND HOOKCAST_VERSION "-dirty")
    endif()
  else()
    message(WARNING "not a git checkout: the version is ${PROJECT_VERSION}, the commit "
                    "'${HOOKCAST_COMMIT}'")
  endif()
  string(TIMESTAMP HOOKCAST_DATE "%Y-%m-%dT%H:%M:%SZ" UTC)
endif()

# Debian's syntax: "-" would start a Debian revision, so the distance follows a "+" (after
# the release) and a commit without a tag a "~" (before it).
if(HOOKCAST_STAMP_FROM_GIT)
  set(HOOKCAST_PACKAGE_VERSION ${PROJECT_VERSION})
  if(_hookcast_distance)
    string(APPEND HOOKCAST_PACKAGE_VERSION "+${_hookcast_distance}.g${_hookcast_hash}")
  elseif(_hookcast_hash)
    string(APPEND HOOKCAST_PACKAGE_VERSION "~g${_hookcast_hash}")
  endif()
  if(_hookcast_dirty AND HOOKCAST_PACKAGE_VERSION MATCHES "[+~]")
    string(APPEND HOOKCAST_PACKAGE_VERSION ".dirty")
  elseif(_hookcast_dirty)
    string(APPEND HOOKCAST_PACKAGE_VERSION "+dirty")
  endif()
elseif(HOOKCAST_VERSION MATCHES "^[0-9]")
  string(REGEX REPLACE "[^0-9A-Za-z.+~]" "." HOOKCAST_PACKAGE_VERSION "${HOOKCAST_VERSION}")
else()
  string(REGEX REPLACE "[^0-9A-Za-z.+~]" "." _plain "${HOOKCAST_VERSION}")
  set(HOOKCAST_PACKAGE_VERSION "${PROJECT_VERSION}~${_plain}")
endif()

if(HOOKCAST_VERSION_SUFFIX)
  string(APPEND HOOKCAST_VERSION "${HOOKCAST_VERSION_SUFFIX}")
  string(REGEX REPLACE "[^0-9A-Za-z.+~]" "." _suffix "${HOOKCAST_VERSION_SUFFIX}")
  string(APPEND HOOKCAST_PACKAGE_VERSION "${_suffix}")
endif()

cmake_host_system_information(RESULT _hookcast_os QUERY DISTRIB_ID)
cmake_host_system_information(RESULT _hookcast_os_version QUERY DISTRIB_VERSION_ID)
string(TOLOWER "${_hookcast_os}" _hookcast_os)
if(_hookcast_os STREQUAL "debian")
  set(_hookcast_os deb)
endif()
set(_hookcast_mark "")
if(_hookcast_os AND _hookcast_os_version)
  string(REGEX REPLACE "[^a-z0-9.]" "" _hookcast_mark "${_hookcast_os}${_hookcast_os_version}")
endif()
set(HOOKCAST_RELEASE_MARK "${_hookcast_mark}"
    CACHE STRING "The release the Debian package is for, in its version (deb12, deb13)")
string(LENGTH "${PROJECT_VERSION}" _hookcast_length)
string(SUBSTRING "${HOOKCAST_PACKAGE_VERSION}" 0 ${_hookcast_length} _hookcast_head)
set(HOOKCAST_DEB_VERSION "${HOOKCAST_PACKAGE_VERSION}")
if(HOOKCAST_RELEASE_MARK AND _hookcast_head STREQUAL PROJECT_VERSION)
  string(SUBSTRING "${HOOKCAST_PACKAGE_VERSION}" ${_hookcast_length} -1 _hookcast_tail)
  set(HOOKCAST_DEB_VERSION "${PROJECT_VERSION}+${HOOKCAST_RELEASE_MARK}${_hookcast_tail}")
elseif(HOOKCAST_RELEASE_MARK)
  string(APPEND HOOKCAST_DEB_VERSION "+${HOOKCAST_RELEASE_MARK}")
endif()
message(STATUS "hookcast version ${HOOKCAST_VERSION}, package version ${HOOKCAST_PACKAGE_VERSION}, "
               "Debian package ${HOOKCAST_DEB_VERSION}")

configure_file(${CMAKE_CURRENT_LIST_DIR}/version_strings.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/version_strings.h @ONLY)
