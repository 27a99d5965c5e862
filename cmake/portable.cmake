# HOOKCAST_PORTABLE: hookcast as one statically linked executable that runs on any Linux of
# its architecture (x86-64, or aarch64 with cmake/toolchains/aarch64-linux-gnu.cmake),
# whatever its C library and whatever it has installed.
#
# libcurl is built here from Debian's own curl source package, with Debian's patches, for
# HTTP and HTTPS only: OpenSSL, HTTP/2 (nghttp2), the zlib, brotli and zstd encodings,
# proxies, and c-ares as its name resolver (it reads /etc/resolv.conf and /etc/hosts
# itself, needs none of the C library's NSS modules, and waits for a name server no
# longer than the transfer's time limit). It is linked with Debian's static libraries of
# those, with the C++ runtime and with glibc.
#
# The source comes through a private apt source list kept in HOOKCAST_PORTABLE_CURL_DIR,
# made from the machine's own `deb` entries, so that the machine's apt configuration stays
# as it is. The unpacked source and the built library stay there too: configuring again,
# in this build folder or in another one that names the same folder, builds nothing
# again, unless the Debian packages libcurl is compiled against changed. Removing the
# folder fetches the newest curl that the source list offers.

if(HOOKCAST_SANITIZE)
  message(FATAL_ERROR "HOOKCAST_PORTABLE and HOOKCAST_SANITIZE do not go together: the "
                      "sanitizers' runtimes cannot be linked into a static executable")
endif()

set(HOOKCAST_PORTABLE_CURL_DIR "${CMAKE_BINARY_DIR}/curl-debian"
    CACHE PATH "Where Debian's curl source is fetched and its libcurl built and installed")
set(_dir ${HOOKCAST_PORTABLE_CURL_DIR})
set(_prefix ${_dir}/prefix)
file(MAKE_DIRECTORY ${_dir})
# Two build folders may configure at once; the second waits and then finds it all done.
file(LOCK ${_dir}/.lock GUARD FILE TIMEOUT 1800 RESULT_VARIABLE _lock)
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
  set(_apt ${_dir}/apt)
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
  set(_apt_options
      -o Dir::Etc::SourceList=${_apt}/sources.list -o Dir::Etc::SourceParts=${_apt}/sources.list.d
      -o Dir::State::Lists=${_apt}/lists -o Dir::Cache=${_apt}/cache -o APT::Get::List-Cleanup=0)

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
  _hookcast_run(fetch.log "apt-get source curl" apt-get ${_apt_options} source --download-only curl)
  file(GLOB _dsc ${_dir}/curl_*.dsc)
  list(LENGTH _dsc _count)
  if(NOT _count EQUAL 1)
    message(FATAL_ERROR "HOOKCAST_PORTABLE: expected one curl_*.dsc in ${_dir}, found: ${_dsc}")
  endif()
  # dpkg-source verifies the files against the .dsc and applies debian/patches/series.
  _hookcast_run(unpack.log "dpkg-source -x" dpkg-source -x ${_dsc} ${_dir}/source)

  # The series ends with the patches of the GnuTLS and NSS flavours; Debian's rules take
  # them back for the OpenSSL one, and so does this build.
  file(STRINGS ${_dir}/source/debian/patches/series _series REGEX "^[^#]")
  list(LENGTH _series _count)
  math(EXPR _last "${_count} - 1")
  math(EXPR _before "${_count} - 2")
  list(GET _series ${_before} _gnutls)
  list(GET _series ${_last} _nss)
  if(NOT _gnutls MATCHES "gnutls" OR NOT _nss MATCHES "nss")
    message(FATAL_ERROR "HOOKCAST_PORTABLE: the patch series no longer ends with the GnuTLS "
                        "and NSS patches (${_gnutls}, ${_nss}); see debian/rules of the source")
  endif()
  foreach(_patch ${_nss} ${_gnutls})
    _hookcast_run(unpack.log "taking back ${_patch}" patch -R -p1 -s -d ${_dir}/source -i
                  ${_dir}/source/debian/patches/${_patch})
  endforeach()
  get_filename_component(_dsc_name ${_dsc} NAME)
  string(REGEX REPLACE "^curl_(.*)\\.dsc$" "\\1" _curl_version "${_dsc_name}")
  file(WRITE ${_dir}/source.stamp "${_curl_version}\n")
endif()
file(STRINGS ${_dir}/source.stamp HOOKCAST_PORTABLE_CURL_VERSION LIMIT_COUNT 1)

# hookcast writes no file: this libcurl is built without key logging, so that SSLKEYLOGFILE
# never makes it write the TLS secrets out (the program clears the variable as well).
set(_patches ${CMAKE_CURRENT_LIST_DIR}/curl-no-key-log.patch)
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

# --- libcurl, for HTTP and HTTPS and nothing else ----------------------------------------
# Off beside the other protocols: what a webhook delivery never uses and what would bring
# more libraries or the C library's NSS lookups into the executable (IDN conversion, the
# public suffix list, SSH, GSS-API, .netrc, which needs getpwuid). No CA paths are built
# in: src/slack/trust.cc finds the system's trust store.
set(_curl_options
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF
    -DENABLE_MANUAL=OFF -DPICKY_COMPILER=OFF -DHTTP_ONLY=ON
    -DCURL_USE_OPENSSL=ON -DOPENSSL_USE_STATIC_LIBS=ON -DUSE_NGHTTP2=ON -DCURL_ZLIB=ON
    -DCURL_BROTLI=ON -DCURL_ZSTD=ON -DENABLE_ARES=ON -DUSE_LIBIDN2=OFF -DCURL_USE_LIBPSL=OFF
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_USE_GSSAPI=OFF -DCURL_DISABLE_NETRC=ON
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none)
# A cross build hands libcurl's build the same toolchain. Some of curl's configure checks
# run a program, which a cross build cannot; they are given the answers that the native
# build finds on Linux with glibc, so that both builds configure the same libcurl (their
# curl_config.h files are equal).
if(CMAKE_CROSSCOMPILING)
  list(APPEND _curl_options -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DHAVE_POLL_FINE=1
       -DRANDOM_FILE=/dev/urandom)
endif()
# With HOOKCAST_HARDENING, libcurl gets the flags that Debian builds its own libcurl with
# (dpkg-buildflags, every hardening feature on), as the rest of the executable does.
if(HOOKCAST_HARDENING AND HOOKCAST_DPKG_BUILDFLAGS)
  foreach(_kind CPPFLAGS CFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${HOOKCAST_DPKG_BUILDFLAGS} --get ${_kind}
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
       "-DCMAKE_EXE_LINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS_INIT} ${_LDFLAGS}")
endif()
# The folder libcurl is built in, wherever it is, shows as curl-debian in what the compiler
# writes (debug information, __FILE__), so that the executable and its build-id, computed
# before stripping, are the same from any folder.
list(APPEND _curl_options
     "-DCMAKE_C_FLAGS=${CMAKE_C_FLAGS_INIT} ${_CPPFLAGS} ${_CFLAGS} -ffile-prefix-map=${_dir}=curl-debian")

# --- what went in: the versions that security updates are checked against --------------
include(${CMAKE_CURRENT_LIST_DIR}/package_version.cmake)
set(_embedded "curl ${HOOKCAST_PORTABLE_CURL_VERSION} (Debian source package, built here)\n")
foreach(_package libssl-dev libnghttp2-dev libc-ares-dev libbrotli-dev libzstd-dev zlib1g-dev
                 libidn2-dev libunistring-dev libutf8proc-dev libc6-dev)
  # The twin of the target's architecture, where the machine has more than one.
  hookcast_package_version(_v ${_package} ${HOOKCAST_DEB_ARCH})
  if(_v)
    string(APPEND _embedded "${_package} ${_v}\n")
  endif()
endforeach()
string(APPEND _embedded "C++ runtime of ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}\n")
file(WRITE ${CMAKE_BINARY_DIR}/embedded-versions.txt "${_embedded}")
string(REPLACE "\n" "; " _summary "${_embedded}")
message(STATUS "HOOKCAST_PORTABLE embeds: ${_summary}")

# libcurl is built again when its source, its options or the packages it is compiled against
# change.
string(SHA256 _wanted "${_embedded};${_curl_options};${_patches_sum}")
set(_built "")
if(EXISTS ${_dir}/prefix.stamp)
  file(STRINGS ${_dir}/prefix.stamp _built LIMIT_COUNT 1)
endif()
if(NOT _built STREQUAL _wanted OR NOT EXISTS ${_prefix}/lib/libcurl.a)
  message(STATUS "HOOKCAST_PORTABLE: building libcurl ${HOOKCAST_PORTABLE_CURL_VERSION}")
  file(REMOVE_RECURSE ${_dir}/build ${_prefix} ${_dir}/prefix.stamp ${_dir}/libcurl.log)
  cmake_host_system_information(RESULT _cores QUERY NUMBER_OF_LOGICAL_CORES)
  if("$ENV{CMAKE_BUILD_PARALLEL_LEVEL}" MATCHES "^[1-9][0-9]*$")
    set(_cores $ENV{CMAKE_BUILD_PARALLEL_LEVEL})  # the jobs asked for, as for the rest
  endif()
  _hookcast_run(libcurl.log "configuring libcurl" ${CMAKE_COMMAND} -S ${_dir}/source -B
                ${_dir}/build -G ${CMAKE_GENERATOR} -DCMAKE_INSTALL_PREFIX=${_prefix}
                ${_curl_options})
  _hookcast_run(libcurl.log "building libcurl" ${CMAKE_COMMAND} --build ${_dir}/build --parallel
                ${_cores})
  _hookcast_run(libcurl.log "installing libcurl" ${CMAKE_COMMAND} --install ${_dir}/build)
  file(WRITE ${_dir}/prefix.stamp "${_wanted}\n")
endif()
file(LOCK ${_dir}/.lock RELEASE)

# --- the static libraries it is linked with ----------------------------------------------
# _hookcast_archives(OUT name=package...): the .a file of each library; the Debian package
# that ships it is named when one is missing.
function(_hookcast_archives out)
  set(archives "")
  foreach(pair IN LISTS ARGN)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 name)
    list(GET pair 1 package)
    find_library(HOOKCAST_PORTABLE_${name} NAMES lib${name}.a)
    if(NOT HOOKCAST_PORTABLE_${name})
      message(FATAL_ERROR "HOOKCAST_PORTABLE needs lib${name}.a: on Debian `apt-get install "
                          "${package}` (scripts/portable installs what the portable build needs)")
    endif()
    list(APPEND archives ${HOOKCAST_PORTABLE_${name}})
  endforeach()
  set(${out} "${archives}" PARENT_SCOPE)
endfunction()

_hookcast_archives(_archives nghttp2=libnghttp2-dev ssl=libssl-dev crypto=libssl-dev
                   cares=libc-ares-dev brotlidec=libbrotli-dev brotlicommon=libbrotli-dev
                   zstd=libzstd-dev z=zlib1g-dev)
find_library(HOOKCAST_PORTABLE_c NAMES libc.a)
if(NOT HOOKCAST_PORTABLE_c)
  message(FATAL_ERROR "HOOKCAST_PORTABLE needs the static C library: on Debian "
                      "`apt-get install libc6-dev`")
endif()

# The same name as the shared libcurl's target, so that the libraries that use libcurl
# need not know which one they get. The tests link it too, into ordinary executables.
add_library(PkgConfig::CURL INTERFACE IMPORTED)
target_include_directories(PkgConfig::CURL INTERFACE ${_prefix}/include)
# HOOKCAST_CURL_USES_ARES: this libcurl resolves names with c-ares, whose allocations the
# program watches as it watches libcurl's.
target_compile_definitions(PkgConfig::CURL INTERFACE CURL_STATICLIB HOOKCAST_CURL_USES_ARES)
target_link_libraries(PkgConfig::CURL INTERFACE ${_prefix}/lib/libcurl.a ${_archives} -pthread
                                                ${CMAKE_DL_LIBS})

# hookcast_use_archives(TARGET name=package...): the imported TARGET links the .a files of
# the named libraries, in that order, in place of what it linked.
function(hookcast_use_archives target)
  _hookcast_archives(archives ${ARGN})
  set_property(TARGET ${target} PROPERTY INTERFACE_LINK_LIBRARIES ${archives})
endfunction()

# hookcast_link_portable(TARGET): TARGET becomes a statically linked executable, with
# glibc and the C++ runtime in it, that never loads a shared module: dlopen is refused at
# link time (cmake/no_shared_modules.cc), so that OpenSSL skips an engine or a provider
# module that the host's configuration names instead of loading the host's libcrypto and C
# library beside the ones linked in. Beside it the release artifact, built with it, its
# notices among them (hookcast_portable_notices).
function(hookcast_link_portable target)
  target_link_options(${target} PRIVATE -static -Wl,--wrap=dlopen -Wl,--wrap=dlerror)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/no_shared_modules.cc)
  hookcast_release_artifact(${target} ${HOOKCAST_ARCH})
endfunction()

# hookcast_release_artifact(TARGET ARCH): the release's files of the executable TARGET
# built for ARCH (cmake/architecture.cmake's HOOKCAST_ARCH), whatever that is:
# hookcast-<version>-linux-<ARCH>, stripped, and its .sha256 in sha256sum's format. The
# version is the one of the release's other packages, without the build's mark.
function(hookcast_release_artifact target arch)
  string(REGEX REPLACE "\\+portable$" "" version "${HOOKCAST_PACKAGE_VERSION}")
  set(artifact "hookcast-${version}-linux-${arch}")
  set(checksum ${CMAKE_BINARY_DIR}/sha256.cmake)
  file(WRITE ${checksum}
       "execute_process(COMMAND \${CMAKE_COMMAND} -E sha256sum \${FILE} OUTPUT_FILE \${FILE}.sha256\n"
       "                RESULT_VARIABLE status)\n"
       "if(NOT status EQUAL 0)\n  message(FATAL_ERROR \"sha256sum of \${FILE} failed\")\nendif()\n")
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/${artifact} ${CMAKE_BINARY_DIR}/${artifact}.sha256
    COMMAND ${CMAKE_STRIP} -o ${artifact} $<TARGET_FILE:${target}>
    COMMAND ${CMAKE_COMMAND} -DFILE=${artifact} -P ${checksum}
    DEPENDS ${target} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    COMMENT "Release artifact ${artifact}")
  add_custom_target(portable_artifact ALL DEPENDS ${CMAKE_BINARY_DIR}/${artifact})
  file(WRITE ${CMAKE_BINARY_DIR}/artifact.txt "${artifact}\n")
  hookcast_portable_notices(${artifact})
endfunction()

# hookcast_portable_notices(ARTIFACT): beside the release artifact ARTIFACT of this build,
# ARTIFACT-notices.txt, the third-party notices of everything it links in
# (cmake/notices.cmake), and its .sha256. Any portable build's artifact gets it this way.
function(hookcast_portable_notices artifact)
  hookcast_linked_in(entries)
  set(notices ${CMAKE_BINARY_DIR}/notices/${artifact}-notices.txt)
  hookcast_write_notices(${notices} "Third-party notices for ${artifact}" ${entries})
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/${artifact}-notices.txt ${CMAKE_BINARY_DIR}/${artifact}-notices.txt.sha256
    COMMAND ${CMAKE_COMMAND} -E copy ${notices} ${artifact}-notices.txt
    COMMAND ${CMAKE_COMMAND} -DFILE=${artifact}-notices.txt -P ${CMAKE_BINARY_DIR}/sha256.cmake
    DEPENDS ${notices} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    COMMENT "Third-party notices of ${artifact}")
  string(MAKE_C_IDENTIFIER "${artifact}_notices" target)
  add_custom_target(${target} ALL DEPENDS ${CMAKE_BINARY_DIR}/${artifact}-notices.txt)
endfunction()
