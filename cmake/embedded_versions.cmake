# Writes OUT, the list of what the portable executable embeds, when it is linked (cmake -P,
# with the settings of cmake/portable.cmake in SETTINGS): the Debian curl source its
# libcurl was built from, the version of each package whose libraries it links as installed
# now, and the C++ runtime's compiler.
cmake_minimum_required(VERSION 3.22)
include(${SETTINGS})
include(${PACKAGE_VERSION_MODULE})
file(STRINGS ${DIR}/source.stamp _curl LIMIT_COUNT 1)
set(_embedded "curl ${_curl} (Debian source package, built here)\n")
foreach(_package IN LISTS PACKAGES)
  # The twin of the target's architecture, where the machine has more than one.
  hookcast_package_version(_v ${_package} ${DEB_ARCH})
  if(_v)
    string(APPEND _embedded "${_package} ${_v}\n")
  endif()
endforeach()
string(APPEND _embedded "C++ runtime of ${COMPILER}\n")
file(WRITE ${OUT} "${_embedded}")
