# Writes a notices file by the build (cmake -P): SETTINGS holds OUTPUT, TITLE and ENTRIES
# (their list separators marked), as hookcast_notices_by_build (cmake/notices.cmake) wrote
# them.
cmake_minimum_required(VERSION 3.22)
include(${SETTINGS})
include(${CMAKE_CURRENT_LIST_DIR}/notices.cmake)
string(REPLACE "${_hookcast_semicolon}" ";" ENTRIES "${ENTRIES}")
hookcast_write_notices(${OUTPUT} "${TITLE}" ${ENTRIES})
