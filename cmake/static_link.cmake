# HOOKCAST_STATIC_LIBCURL: the hookcast executable carries libcurl, the libraries libcurl
# uses and the C++ runtime inside itself, so that a start does not load and bind some
# thirty shared libraries. The price: a larger file, and security fixes of those libraries
# reach it only by building it again. The default build links them shared.
#
# The library list is pkg-config's (`--static`), followed through the modules of the
# libraries it names until nothing new comes up; each is linked from its .a file, except
# the C library's parts and the few that Debian ships only shared.

# Parts of the C library and the compiler's runtime: linked shared, and only if used.
set(_hookcast_system_libraries c m dl pthread rt resolv atomic)
# No .a on Debian (gssapi_krb5, p11-kit), or loads its mechanisms as plugins (sasl2):
# linked shared, bringing their own dependencies.
set(_hookcast_shared_libraries gssapi_krb5 p11-kit sasl2)
# The Debian package that ships each library, for the message when one is missing.
set(_hookcast_library_packages
    curl=libcurl4-openssl-dev nghttp2=libnghttp2-dev idn2=libidn2-dev rtmp=librtmp-dev
    ssh2=libssh2-1-dev psl=libpsl-dev ssl=libssl-dev crypto=libssl-dev ldap=libldap-dev
    lber=libldap-dev gnutls=libgnutls28-dev hogweed=nettle-dev nettle=nettle-dev
    gmp=libgmp-dev tasn1=libtasn1-6-dev unistring=libunistring-dev zstd=libzstd-dev
    brotlidec=libbrotli-dev brotlicommon=libbrotli-dev z=zlib1g-dev gpg-error=libgpg-error-dev
    sasl2=libsasl2-dev gssapi_krb5=libkrb5-dev p11-kit=libp11-kit-dev)

# _hookcast_pkg_config(MODULE LIBS DIRS): the -l names and -L folders of MODULE's static
# link line, empty when pkg-config does not know the module.
function(_hookcast_pkg_config module libs_var dirs_var)
  set(libs "")
  set(dirs "")
  execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --static --libs ${module}
                  OUTPUT_VARIABLE out RESULT_VARIABLE status ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(status EQUAL 0)
    separate_arguments(words UNIX_COMMAND "${out}")
    foreach(word IN LISTS words)
      if(word MATCHES "^-l(.+)$")
        list(APPEND libs ${CMAKE_MATCH_1})
      elseif(word MATCHES "^-L(.+)$")
        list(APPEND dirs ${CMAKE_MATCH_1})
      endif()
    endforeach()
  endif()
  set(${libs_var} "${libs}" PARENT_SCOPE)
  set(${dirs_var} "${dirs}" PARENT_SCOPE)
endfunction()

function(_hookcast_missing_library name kind)
  set(install "install the package that ships it (`apt-file search lib${name}${kind}`)")
  foreach(pair IN LISTS _hookcast_library_packages)
    if(pair MATCHES "^${name}=(.+)$")
      set(install "on Debian `apt-get install ${CMAKE_MATCH_1}`")
    endif()
  endforeach()
  message(FATAL_ERROR
          "HOOKCAST_STATIC_LIBCURL needs lib${name}${kind}, which is not installed: ${install}. "
          "HOOKCAST_STATIC_PACKAGES in scripts/lib/setup.sh lists every package of this build; "
          "-DHOOKCAST_STATIC_LIBCURL=OFF links libcurl shared.")
endfunction()

# The closure of libcurl's static link line, in the order found, and of libidn2, which
# hookcast calls itself too.
_hookcast_pkg_config(libcurl _queue _dirs)
if(NOT _queue)
  message(FATAL_ERROR "HOOKCAST_STATIC_LIBCURL: pkg-config knows no libcurl")
endif()
list(APPEND _queue idn2)
set(_seen "")
while(_queue)
  list(POP_FRONT _queue _name)
  if(_name IN_LIST _seen)
    continue()
  endif()
  list(APPEND _seen ${_name})
  if(_name IN_LIST _hookcast_system_libraries OR _name IN_LIST _hookcast_shared_libraries)
    continue()
  endif()
  foreach(_module lib${_name} ${_name})
    _hookcast_pkg_config(${_module} _more _more_dirs)
    if(_more)
      list(APPEND _queue ${_more})
      list(APPEND _dirs ${_more_dirs})
      break()
    endif()
  endforeach()
endwhile()

set(_static "")
set(_static_names "")
set(_shared "")
foreach(_name IN LISTS _seen)
  string(MAKE_C_IDENTIFIER "${_name}" _id)
  if(_name IN_LIST _hookcast_system_libraries)
    list(APPEND _shared -l${_name})
  elseif(_name IN_LIST _hookcast_shared_libraries)
    find_library(HOOKCAST_SHARED_${_id} NAMES ${_name} HINTS ${_dirs})
    if(NOT HOOKCAST_SHARED_${_id})
      _hookcast_missing_library(${_name} .so)
    endif()
    list(APPEND _shared ${HOOKCAST_SHARED_${_id}})
  else()
    find_library(HOOKCAST_STATIC_${_id} NAMES lib${_name}.a HINTS ${_dirs})
    if(NOT HOOKCAST_STATIC_${_id})
      _hookcast_missing_library(${_name} .a)
    endif()
    list(APPEND _static ${HOOKCAST_STATIC_${_id}})
    list(APPEND _static_names ${_name})
  endif()
endforeach()
list(JOIN _static_names " " _names)
list(JOIN _hookcast_shared_libraries " " _kept)
message(STATUS "hookcast links statically: ${_names}; shared: the C library, ${_kept}")

# One group, as the archives refer to each other in both directions; the shared ones only
# where something uses them.
add_library(hookcast_static_libcurl INTERFACE)
target_link_libraries(hookcast_static_libcurl
                      INTERFACE -Wl,--start-group ${_static} -Wl,--end-group
                                -Wl,--push-state,--as-needed ${_shared} -Wl,--pop-state)

# Targets whose HOOKCAST_STATIC_LIBCURL property is true take the static libcurl in place
# of the shared one; the others, the tests among them, keep the shared one.
get_target_property(_shared_libcurl PkgConfig::CURL INTERFACE_LINK_LIBRARIES)
set(_static_here "$<BOOL:$<TARGET_PROPERTY:HOOKCAST_STATIC_LIBCURL>>")
set(_libcurl "$<${_static_here}:hookcast_static_libcurl>")
foreach(_item IN LISTS _shared_libcurl)
  list(APPEND _libcurl "$<$<NOT:${_static_here}>:${_item}>")
endforeach()
set_property(TARGET PkgConfig::CURL PROPERTY INTERFACE_LINK_LIBRARIES "${_libcurl}")
get_target_property(_shared_idn2 PkgConfig::IDN2 INTERFACE_LINK_LIBRARIES)
set(_idn2 "")
foreach(_item IN LISTS _shared_idn2)
  list(APPEND _idn2 "$<$<NOT:${_static_here}>:${_item}>")
endforeach()
set_property(TARGET PkgConfig::IDN2 PROPERTY INTERFACE_LINK_LIBRARIES "${_idn2}")

# hookcast_link_static(TARGET): links TARGET with the static libcurl and C++ runtime.
function(hookcast_link_static target)
  set_property(TARGET ${target} PROPERTY HOOKCAST_STATIC_LIBCURL ON)
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
endfunction()
