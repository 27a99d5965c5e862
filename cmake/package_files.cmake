# The files installed beside the program, made in the build tree in the forms that Debian
# expects (and man-db reads): the manual page compressed, the copyright file in Debian's
# machine-readable format with the licence from LICENSE, and a changelog in Debian's format
# for this build's Debian package version, compressed; with them, when the program links
# other projects' libraries in, their notices (cmake/notices.cmake). gzip -9n leaves out
# the name and time of the file, so that the same input gives the same bytes.

set(HOOKCAST_PACKAGE_MAINTAINER "the hookcast authors <hookcast@hookcast.invalid>"
    CACHE STRING "Maintainer of the packages (the Debian package's Maintainer field)")

set(_files ${CMAKE_CURRENT_BINARY_DIR}/package_files)
file(MAKE_DIRECTORY ${_files})

# copyright: the licence's copyright line and its text, each line of the text indented by
# one space, empty lines as " .".
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE _licence_lines)
set(_holders "")
set(_licence "")
set(_in_text OFF)
foreach(_line IN LISTS _licence_lines)
  if(_line MATCHES "^Copyright \\(c\\) (.+)$")
    set(_holders ${CMAKE_MATCH_1})
    set(_in_text ON)
  elseif(_in_text AND (_licence OR NOT _line STREQUAL ""))
    if(_line STREQUAL "")
      string(APPEND _licence "\n .")
    else()
      string(APPEND _licence "\n ${_line}")
    endif()
  endif()
endforeach()
if(NOT _holders OR NOT _licence)
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) <holders>\" followed by its text")
endif()
file(CONFIGURE OUTPUT ${_files}/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: hookcast

Files: *
Copyright: ${_holders}
License: Expat${_licence}
")

# changelog: one entry, for the version of this build, dated HOOKCAST_SOURCE_DATE_EPOCH
# (which string(TIMESTAMP) takes from the environment) when it is known.
string(TIMESTAMP _changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(CONFIGURE OUTPUT ${_files}/changelog CONTENT
"hookcast (${HOOKCAST_DEB_VERSION}) unstable; urgency=medium

  * hookcast ${HOOKCAST_VERSION}, built from commit ${HOOKCAST_COMMIT}.

 -- ${HOOKCAST_PACKAGE_MAINTAINER}  ${_changelog_date}
")

find_program(HOOKCAST_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${_files}/hookcast.1.gz
                   COMMAND ${HOOKCAST_GZIP} -9nc ${PROJECT_SOURCE_DIR}/man/hookcast.1 > hookcast.1.gz
                   DEPENDS ${PROJECT_SOURCE_DIR}/man/hookcast.1
                   WORKING_DIRECTORY ${_files} COMMENT "Compressing the manual page")
add_custom_command(OUTPUT ${_files}/changelog.gz
                   COMMAND ${HOOKCAST_GZIP} -9nc changelog > changelog.gz
                   DEPENDS ${_files}/changelog
                   WORKING_DIRECTORY ${_files} COMMENT "Compressing the changelog")
add_custom_target(hookcast_package_files ALL DEPENDS ${_files}/hookcast.1.gz ${_files}/changelog.gz)

install(FILES ${_files}/hookcast.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_files}/copyright ${_files}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# notices.txt: what the program links in of other projects, when it links anything in.
hookcast_linked_in(_linked_in)
if(_linked_in)
  set(_title "Third-party notices for hookcast ${HOOKCAST_PACKAGE_VERSION}")
  if(HOOKCAST_PORTABLE)
    hookcast_notices_by_build(${_files}/notices.txt "${_title}" ${_linked_in})
    add_custom_target(hookcast_notices ALL DEPENDS ${_files}/notices.txt)
  else()
    hookcast_write_notices(${_files}/notices.txt "${_title}" ${_linked_in})
  endif()
  install(FILES ${_files}/notices.txt DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
