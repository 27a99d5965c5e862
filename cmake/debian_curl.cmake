# Fetches Debian's curl source and builds its libcurl, as a step of the portable build's
# own (cmake -P, run by the build, never by configuring): cmake/portable.cmake writes the
# settings (SETTINGS, a file of set() commands) and links what this installs.
#
# The source comes through a private apt source list kept in DIR, made from the machine's
# own `deb` entries, so that the machine's apt configuration stays as it is. The unpacked
# source and the built library stay there too, as this step's cache: a later build, in
# this build folder or in another one that names the same folder, fetches and builds
# nothing again, unless the options or the Debian packages libcurl is compiled against
# changed. Removing the folder fetches the newest curl that the source list offers.
cmake_minimum_required(VERSION 3.22)
include(${SETTINGS})
set(_dir ${DIR})
set(_prefix ${_dir}/prefix)
file(MAKE_DIRECTORY ${_dir})
# Two builds may run this at once; the second waits and then finds it all done.
file(LOCK ${_dir}/.lock GUARD PROCESS TIMEOUT 1800 RESULT_VARIABLE _lock)
if(NOT _lock EQUAL 0)
  message(FATAL_ERROR "HOOKCAST_PORTABLE: could not lock ${_dir}: ${_lock}")
endif()

# _hookcast_run(LOG what COMMAND...): runs COMMAND in ${_dir}, its output into LOG; on
# failure, stops with the end of LOG.
function(_hookcast_run log what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${_dir} OUTPUT_VARIABLE out
                  ERROR_VARIABLE out RESULT_VARIABLE status)
  file(APPEND ${_dir}/${log} "${out}")
  if(NOT status EQUAL 0)
    file(STRINGS ${_dir}/${log} lines)
    list(LENGTH lines count)
    math(EXPR first "${count} - 30")
    if(first LESS 0)
      set(first 0)
    endif()
    list(SUBLIST lines ${first} 30 tail)
    list(JOIN tail "\n" tail)
    message(FATAL_ERROR "HOOKCAST_PORTABLE: ${what} failed (${status}); the end of ${_dir}/${log}:\n"
                        "${tail}")
  endif()
endfunction()

# --- Debian's curl source, patched as Debian patches it for its OpenSSL flavour ---------
if(NOT EXISTS ${_dir}/source.stamp)
  foreach(tool apt-get dpkg-source patch)
    find_program(_tool_${tool} ${tool})
    if(NOT _tool_${tool})
      message(FATAL_ERROR "HOOKCAST_PORTABLE needs ${tool} (Debian's apt and dpkg-dev); "
                          "scripts/portable installs what the portable build needs")
    endif()
  endforeach()

  # The machine's `deb` entries, turned into `deb-src` ones, in a source list of our own.
  set(_apt ${APT_DIR})
  file(REMOVE_RECURSE ${_apt})
  file(MAKE_DIRECTORY ${_apt}/sources.list.d ${_apt}/lists/partial ${_apt}/cache/archives/partial)
  set(_one_line "")
  file(GLOB _lists /etc/apt/sources.list.d/*.list)
  foreach(_list /etc/apt/sources.list ${_lists})
    if(EXISTS ${_list})
      file(STRINGS ${_list} _lines REGEX "^[ \t]*deb[ \t]")
      foreach(_line IN LISTS _lines)
        string(REGEX REPLACE "^[ \t]*deb[ \t]" "deb-src " _line "${_line}")
        string(APPEND _one_line "${_line}\n")
      endforeach()
    endif()
  endforeach()
  file(WRITE ${_apt}/sources.list "${_one_line}")
  file(GLOB _parts /etc/apt/sources.list.d/*.sources)
  foreach(_part IN LISTS _parts)
    file(READ ${_part} _text)
    string(REGEX REPLACE "(^|\n)Types:[^\n]*" "\\1Types: deb-src" _text "${_text}")
    get_filename_component(_name ${_part} NAME)
    file(WRITE ${_apt}/sources.list.d/${_name} "${_text}")
  endforeach()
  set(_apt_options ${APT_OPTIONS})

  # One curl .dsc put here by hand, with its files, and nothing unpacked yet: that source
  # (a release's sources tar holds the one it was built from). Otherwise the newest one.
  file(GLOB _given ${_dir}/curl_*.dsc)
  list(LENGTH _given _given_count)
  if(_given_count EQUAL 1 AND NOT EXISTS ${_dir}/source)
    message(STATUS "HOOKCAST_PORTABLE: Debian's curl source from ${_given}")
  else()
    message(STATUS "HOOKCAST_PORTABLE: fetching Debian's curl source")
    file(GLOB _old ${_dir}/curl_* ${_dir}/source ${_dir}/fetch.log ${_dir}/unpack.log
         ${_dir}/patches.stamp)
    if(_old)
      file(REMOVE_RECURSE ${_old})
    endif()
    # A source that offers no deb-src entries (a third-party repository) fails the update
    # without harm as long as Debian's do not: apt-get source says whether curl was found.
    execute_process(COMMAND apt-get ${_apt_options} update WORKING_DIRECTORY ${_dir}
                    OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
    file(APPEND ${_dir}/fetch.log "${_out}")
    _hookcast_run(fetch.log "apt-get source curl" apt-get ${_apt_options} source --download-only
                  curl)
  endif()
  file(GLOB _dsc ${_dir}/curl_*.dsc)
  list(LENGTH _dsc _count)
  if(NOT _count EQUAL 1)
    message(FATAL_ERROR "HOOKCAST_PORTABLE: expected one curl_*.dsc in ${_dir}, found: ${_dsc}")
  endif()
  # dpkg-source verifies the files against the .dsc and applies debian/patches/series.
  _hookcast_run(unpack.log "dpkg-source -x" dpkg-source -x ${_dsc} ${_dir}/source)

  # Debian builds its libcurl flavours for the other TLS libraries (GnuTLS, and NSS in
  # older releases) from the same source. Where a patch of the series turns the library
  # that the tree builds into another flavour's in every configuration (it replaces lib/
  # Makefile.am's `lib_LTLIBRARIES = libcurl.la` by libcurl-gnutls.la or libcurl-nss.la),
  # Debian's rules take it back for the OpenSSL flavour, and so does this build: each such
  # patch, the last first. A patch that names another flavour's library only under a
  # condition of its own configuration stays, as it does in Debian's OpenSSL build. Then the
  # tree must build libcurl.la again, or this is a source we do not know how to patch.
  file(STRINGS ${_dir}/source/debian/patches/series _series REGEX "^[^#]")
  list(TRANSFORM _series STRIP)
  list(REVERSE _series)
  set(_taken_back "")
  foreach(_patch IN LISTS _series)
    string(REGEX REPLACE "[ \t].*$" "" _patch "${_patch}") # quilt's options after the name
    file(STRINGS ${_dir}/source/debian/patches/${_patch} _replaced
         REGEX "^[-+]lib_LTLIBRARIES[ \t]*=")
    if(NOT _replaced MATCHES "(^|;)-lib_LTLIBRARIES[^;]*;\\+lib_LTLIBRARIES[ \t]*=[ \t]*libcurl-[a-z]+\\.la")
      continue()
    endif()
    _hookcast_run(unpack.log "taking back ${_patch}" patch -R -p1 -s -d ${_dir}/source -i
                  ${_dir}/source/debian/patches/${_patch})
    list(APPEND _taken_back ${_patch})
  endforeach()
  file(STRINGS ${_dir}/source/lib/Makefile.am _library REGEX "^lib_LTLIBRARIES[ \t]*=")
  if(NOT _library MATCHES "(^|;)lib_LTLIBRARIES[ \t]*=[ \t]*libcurl\\.la(;|$)")
    message(FATAL_ERROR "HOOKCAST_PORTABLE: after taking back [${_taken_back}], the curl "
                        "source still builds '${_library}', not the OpenSSL flavour's "
                        "libcurl.la; see debian/rules of the source")
  endif()
  get_filename_component(_dsc_name ${_dsc} NAME)
  string(REGEX REPLACE "^curl_(.*)\\.dsc$" "\\1" _curl_version "${_dsc_name}")
  file(WRITE ${_dir}/source.stamp "${_curl_version}\n")
endif()
file(STRINGS ${_dir}/source.stamp HOOKCAST_PORTABLE_CURL_VERSION LIMIT_COUNT 1)

# hookcast writes no file: this libcurl is built without key logging, so that SSLKEYLOGFILE
# never makes it write the TLS secrets out (the program clears the variable as well).
set(_patches ${PATCHES})
file(SHA256 ${_patches} _patches_sum)
set(_patched "")
if(EXISTS ${_dir}/patches.stamp)
  file(STRINGS ${_dir}/patches.stamp _patched LIMIT_COUNT 1)
endif()
if(NOT _patched STREQUAL _patches_sum)
  if(_patched)
    message(FATAL_ERROR "HOOKCAST_PORTABLE: the source in ${_dir} carries other patches of "
                        "ours; remove ${_dir} to fetch it again")
  endif()
  foreach(_patch IN LISTS _patches)
    _hookcast_run(unpack.log "applying ${_patch}" patch -p1 -s -d ${_dir}/source -i ${_patch})
  endforeach()
  file(WRITE ${_dir}/patches.stamp "${_patches_sum}\n")
endif()


set(_curl_options ${CURL_OPTIONS})
# With HOOKCAST_HARDENING, libcurl gets the flags that Debian builds its own libcurl with
# (dpkg-buildflags, every hardening feature on), as the rest of the executable does.
if(DPKG_BUILDFLAGS)
  foreach(_kind CPPFLAGS CFLAGS LDFLAGS)
    # For the architecture libcurl is built for: Debian 13 gives amd64 -fcf-protection,
    # which a compiler for arm64 refuses.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            DEB_HOST_ARCH=${DEB_ARCH} ${DPKG_BUILDFLAGS} --get ${_kind}
                    WORKING_DIRECTORY ${_dir}/source OUTPUT_VARIABLE _flags
                    RESULT_VARIABLE _rc OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${_kind} failed")
    endif()
    set(_${_kind} "${_flags}")
  endforeach()
  list(TRANSFORM _curl_options REPLACE "^-DCMAKE_BUILD_TYPE=Release$" "-DCMAKE_BUILD_TYPE=None")
  # After the toolchain's own flags, which these take the place of.
  list(APPEND _curl_options "-DCMAKE_STATIC_LINKER_FLAGS="
       "-DCMAKE_EXE_LINKER_FLAGS=${EXE_LINKER_FLAGS_INIT} ${_LDFLAGS}")
endif()
# libcurl starts OpenSSL when it starts, for a delivery over plain HTTP too, and asks it then
# for its built-in engines where OpenSSL's headers name that option (BoringSSL's do not).
# Loading them gives the thread its first error state, for which OpenSSL loads all of its
# error texts: 44% of the instructions of a plain-HTTP delivery. libcurl is compiled as if
# the headers did not name it, and starts OpenSSL without the engines. OpenSSL loads them
# itself where they can matter: before the first module of its configuration is applied
# (before the first TLS connection) and when an engine is asked for by name. Its error texts
# are loaded as the first error state is made, before any error is recorded, so that every
# text reads as before. The header is in the curl folder, which the compiler's file names
# show as curl-debian, as the rest of libcurl's sources.
set(_engines_header ${_dir}/openssl-without-builtin-engines.h)
set(_engines_text
    "/* Written by cmake/debian_curl.cmake: libcurl starts OpenSSL without its engines. */\n"
    "#include <openssl/crypto.h>\n"
    "#undef OPENSSL_INIT_ENGINE_ALL_BUILTIN\n")
string(CONCAT _engines_text ${_engines_text})
set(_engines_written "")
if(EXISTS ${_engines_header})
  file(READ ${_engines_header} _engines_written)
endif()
if(NOT _engines_written STREQUAL _engines_text)
  file(WRITE ${_engines_header} "${_engines_text}")
endif()
# The folder libcurl is built in, wherever it is, shows as curl-debian in what the compiler
# writes (debug information, __FILE__), so that the executable and its build-id, computed
# before stripping, are the same from any folder.
list(APPEND _curl_options
     "-DCMAKE_C_FLAGS=${C_FLAGS_INIT} ${_CPPFLAGS} ${_CFLAGS} -ffile-prefix-map=${_dir}=curl-debian -include ${_engines_header}")

# libcurl is built again when its source, its options, our patches or the packages it is
# compiled against change.
include(${PACKAGE_VERSION_MODULE})
set(_compiled_with "curl ${HOOKCAST_PORTABLE_CURL_VERSION}\n")
foreach(_package IN LISTS PACKAGES)
  hookcast_package_version(_v ${_package} ${DEB_ARCH})
  string(APPEND _compiled_with "${_package} ${_v}\n")
endforeach()
string(SHA256 _wanted "${_compiled_with};${COMPILER};${_curl_options};${_patches_sum};${_engines_text}")
set(_built "")
if(EXISTS ${_dir}/prefix.stamp)
  file(STRINGS ${_dir}/prefix.stamp _built LIMIT_COUNT 1)
endif()
if(NOT _built STREQUAL _wanted OR NOT EXISTS ${_prefix}/lib/libcurl.a)
  message(STATUS "HOOKCAST_PORTABLE: building libcurl ${HOOKCAST_PORTABLE_CURL_VERSION}")
  # The include folder stays: the build's targets name it from configuring on.
  file(REMOVE_RECURSE ${_dir}/build ${_prefix}/lib ${_prefix}/include/curl ${_prefix}/bin
       ${_prefix}/share ${_dir}/prefix.stamp ${_dir}/libcurl.log)
  cmake_host_system_information(RESULT _cores QUERY NUMBER_OF_LOGICAL_CORES)
  if("$ENV{CMAKE_BUILD_PARALLEL_LEVEL}" MATCHES "^[1-9][0-9]*$")
    set(_cores $ENV{CMAKE_BUILD_PARALLEL_LEVEL})  # the jobs asked for, as for the rest
  endif()
  _hookcast_run(libcurl.log "configuring libcurl" ${CMAKE_COMMAND} -S ${_dir}/source -B
                ${_dir}/build -G ${GENERATOR} -DCMAKE_INSTALL_PREFIX=${_prefix}
                ${_curl_options})
  _hookcast_run(libcurl.log "building libcurl" ${CMAKE_COMMAND} --build ${_dir}/build --parallel
                ${_cores})
  _hookcast_run(libcurl.log "installing libcurl" ${CMAKE_COMMAND} --install ${_dir}/build)
  file(WRITE ${_dir}/prefix.stamp "${_wanted}\n")
endif()
file(LOCK ${_dir}/.lock RELEASE)
