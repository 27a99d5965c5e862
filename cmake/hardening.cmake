# HOOKCAST_HARDENING: the distribution's hardening flags, as dpkg-buildflags gives them to
# a Debian package with every hardening feature on: _FORTIFY_SOURCE=2 (in optimised builds
# only, as it works through the optimiser), the strong stack protector, format checks,
# -z relro and -z now, and PIE (the compiler's own default on Debian). dpkg's -g and -O2
# are left out: the build type chooses debug information and optimisation. Not combined
# with the sanitizers, which take the place of the C library's checked functions. The
# option is declared in CMakeLists.txt, with the others.
add_library(hookcast_hardening INTERFACE)

if(HOOKCAST_HARDENING AND NOT HOOKCAST_SANITIZE)
  find_program(HOOKCAST_DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT HOOKCAST_DPKG_BUILDFLAGS)
    message(FATAL_ERROR "HOOKCAST_HARDENING needs dpkg-buildflags: on Debian "
                        "`apt-get install dpkg-dev`, or configure with -DHOOKCAST_HARDENING=OFF")
  endif()

  # _hookcast_buildflags(FLAGS OUT): dpkg-buildflags --get FLAGS as a list. Run in the
  # source folder, so that its -ffile-prefix-map keeps this machine's paths out of the
  # binary; for the architecture the build is for, since the flags differ by architecture
  # (Debian 13 gives amd64 -fcf-protection, which a compiler for arm64 refuses, and arm64
  # -mbranch-protection=standard in its place).
  function(_hookcast_buildflags name out)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            DEB_HOST_ARCH=${HOOKCAST_DEB_ARCH}
                            "DEB_${name}_MAINT_STRIP=-g -O2" ${HOOKCAST_DPKG_BUILDFLAGS} --get ${name}
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE flags RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${name} failed")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    set(${out} "${flags}" PARENT_SCOPE)
  endfunction()

  _hookcast_buildflags(CPPFLAGS _cppflags)
  _hookcast_buildflags(CXXFLAGS _cxxflags)
  _hookcast_buildflags(LDFLAGS _ldflags)
  set(_optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  target_compile_options(hookcast_hardening INTERFACE "$<${_optimised}:${_cppflags}>"
                                                      ${_cxxflags})
  target_link_options(hookcast_hardening INTERFACE ${_ldflags})
  list(JOIN _cppflags " " _shown_cpp)
  list(JOIN _cxxflags " " _shown_cxx)
  list(JOIN _ldflags " " _shown_ld)
  message(STATUS "hardening: ${_shown_cpp} (optimised builds); ${_shown_cxx}; ${_shown_ld}")
endif()
