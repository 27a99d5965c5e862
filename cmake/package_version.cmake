# hookcast_package_version(OUT package [ARCH]): the version of the Debian package installed
# for ARCH (by default the machine's own architecture) or for all architectures, or "" when
# it is not installed.
# On a machine with a second dpkg architecture, dpkg-query prints one version for each
# architecture the package is installed for.
function(hookcast_package_version out package)
  if(ARGC GREATER 2)
    set(arch ${ARGV2})
    set(rc 0)
  else()
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE arch
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc ERROR_QUIET)
  endif()
  set(version "")
  if(rc EQUAL 0 AND arch)
    execute_process(COMMAND dpkg-query -W "-f=\${Architecture} \${db:Status-Abbrev} \${Version}\\n"
                            ${package} OUTPUT_VARIABLE lines RESULT_VARIABLE rc ERROR_QUIET)
    if(rc EQUAL 0 AND lines MATCHES "(^|\n)(${arch}|all) ii +([^\n]+)")
      set(version "${CMAKE_MATCH_3}")
    endif()
  endif()
  set(${out} "${version}" PARENT_SCOPE)
endfunction()
