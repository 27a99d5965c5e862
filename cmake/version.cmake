# The three build strings shown by --version. A plain build keeps the defaults;
# HOOKCAST_STAMP_FROM_GIT takes them from `git describe`, the commit and the build time
# (SOURCE_DATE_EPOCH, when set, stands for the build time so that builds can be reproduced).
set(HOOKCAST_VERSION "dev" CACHE STRING "Version shown by --version")
set(HOOKCAST_COMMIT "none" CACHE STRING "Commit shown by --version")
set(HOOKCAST_DATE "unknown" CACHE STRING "Build date shown by --version")

if(HOOKCAST_STAMP_FROM_GIT)
  find_package(Git REQUIRED)
  execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --always --dirty
                  WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                  OUTPUT_VARIABLE _describe OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE _describe_rc ERROR_QUIET)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=12 HEAD
                  WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                  OUTPUT_VARIABLE _commit OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE _commit_rc ERROR_QUIET)
  if(_describe_rc EQUAL 0 AND _commit_rc EQUAL 0)
    set(HOOKCAST_VERSION "${_describe}" CACHE STRING "Version shown by --version" FORCE)
    set(HOOKCAST_COMMIT "${_commit}" CACHE STRING "Commit shown by --version" FORCE)
  else()
    message(WARNING "not a git checkout: keeping the version '${HOOKCAST_VERSION}'")
  endif()
  string(TIMESTAMP _date "%Y-%m-%dT%H:%M:%SZ" UTC)
  set(HOOKCAST_DATE "${_date}" CACHE STRING "Build date shown by --version" FORCE)
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/version_strings.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/version_strings.h @ONLY)
