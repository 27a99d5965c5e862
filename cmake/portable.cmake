# HOOKCAST_PORTABLE: hookcast as one statically linked executable that runs on any Linux of
# its architecture (x86-64, or aarch64 with cmake/toolchains/aarch64-linux-gnu.cmake),
# whatever its C library and whatever it has installed.
#
# libcurl is built from Debian's own curl source package, with Debian's patches, for
# HTTP and HTTPS only: OpenSSL, HTTP/2 (nghttp2), the zlib, brotli and zstd encodings,
# proxies, and c-ares as its name resolver (it reads /etc/resolv.conf and /etc/hosts
# itself, needs none of the C library's NSS modules, and waits for a name server no
# longer than the transfer's time limit). It is linked with Debian's static libraries of
# those, with the C++ runtime and with glibc.
#
# Fetching and building libcurl is a step of the build of its own (the target
# debian_curl, cmake/debian_curl.cmake), with its own cache in HOOKCAST_PORTABLE_CURL_DIR:
# configuring needs no network and builds nothing. The list of the versions embedded is
# written when the executable is linked, from the packages it was linked with then.

if(HOOKCAST_SANITIZE)
  message(FATAL_ERROR "HOOKCAST_PORTABLE and HOOKCAST_SANITIZE do not go together: the "
                      "sanitizers' runtimes cannot be linked into a static executable")
endif()

set(HOOKCAST_PORTABLE_CURL_DIR "${CMAKE_BINARY_DIR}/curl-debian"
    CACHE PATH "Where Debian's curl source is fetched and its libcurl built and installed")
set(_dir ${HOOKCAST_PORTABLE_CURL_DIR})
set(_prefix ${_dir}/prefix)
# Named by the targets from now on; filled by the debian_curl step.
file(MAKE_DIRECTORY ${_prefix}/include ${_prefix}/lib)

# --- libcurl, for HTTP and HTTPS and nothing else ----------------------------------------
# Off beside the other protocols: what a webhook delivery never uses and what would bring
# more libraries or the C library's NSS lookups into the executable (IDN conversion, the
# public suffix list, SSH, GSS-API, .netrc, which needs getpwuid). No CA paths are built
# in: src/http/trust.cc finds the system's trust store.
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
# The packages whose libraries and headers go into the executable, and whose versions say
# what it embeds.
set(_embedded_packages libssl-dev libnghttp2-dev libc-ares-dev libbrotli-dev
                               libzstd-dev zlib1g-dev libidn2-dev libunistring-dev
                               libutf8proc-dev libc6-dev)
set(_compiler "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}")
set(_dpkg_buildflags "")
# With HOOKCAST_HARDENING, libcurl gets the flags that Debian builds its own libcurl with
# (dpkg-buildflags, every hardening feature on), as the rest of the executable does.
if(HOOKCAST_HARDENING AND HOOKCAST_DPKG_BUILDFLAGS)
  set(_dpkg_buildflags ${HOOKCAST_DPKG_BUILDFLAGS})
endif()
# The build's own apt source list, in the folder of the curl source (the debian_curl step
# makes it from the machine's `deb` entries): where the curl source and the sources of what
# is linked in (hookcast_portable_sources) come from.
set(_apt ${_dir}/apt)
set(_apt_options
    -o Dir::Etc::SourceList=${_apt}/sources.list -o Dir::Etc::SourceParts=${_apt}/sources.list.d
    -o Dir::State::Lists=${_apt}/lists -o Dir::Cache=${_apt}/cache -o APT::Get::List-Cleanup=0)
set(_settings ${CMAKE_BINARY_DIR}/debian_curl_settings.cmake)
file(WRITE ${_settings}
     "set(DIR [==[${_dir}]==])\n"
     "set(APT_DIR [==[${_apt}]==])\n"
     "set(APT_OPTIONS [==[${_apt_options}]==])\n"
     "set(PATCHES [==[${CMAKE_CURRENT_LIST_DIR}/curl-no-key-log.patch]==])\n"
     "set(CURL_OPTIONS [==[${_curl_options}]==])\n"
     "set(GENERATOR [==[${CMAKE_GENERATOR}]==])\n"
     "set(DPKG_BUILDFLAGS [==[${_dpkg_buildflags}]==])\n"
     "set(C_FLAGS_INIT [==[${CMAKE_C_FLAGS_INIT}]==])\n"
     "set(EXE_LINKER_FLAGS_INIT [==[${CMAKE_EXE_LINKER_FLAGS_INIT}]==])\n"
     "set(DEB_ARCH [==[${HOOKCAST_DEB_ARCH}]==])\n"
     "set(PACKAGES [==[${_embedded_packages}]==])\n"
     "set(COMPILER [==[${_compiler}]==])\n"
     "set(PACKAGE_VERSION_MODULE [==[${CMAKE_CURRENT_LIST_DIR}/package_version.cmake]==])\n")
# Run at every build; it finds its cache and returns at once when nothing changed.
add_custom_target(
  debian_curl
  COMMAND ${CMAKE_COMMAND} -DSETTINGS=${_settings} -P ${CMAKE_CURRENT_LIST_DIR}/debian_curl.cmake
  BYPRODUCTS ${_prefix}/lib/libcurl.a ${_dir}/source.stamp
  COMMENT "libcurl from Debian's curl source, in ${_dir}"
  USES_TERMINAL)
# The notices name the curl source, which that step fetches.
set(HOOKCAST_NOTICES_AFTER debian_curl ${_dir}/source.stamp)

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
# Whatever links it is built after the debian_curl step.
add_library(hookcast_debian_curl INTERFACE)
add_dependencies(hookcast_debian_curl debian_curl)
target_include_directories(hookcast_debian_curl INTERFACE ${_prefix}/include)
# HOOKCAST_CURL_USES_ARES: this libcurl resolves names with c-ares, whose allocations the
# program watches as it watches libcurl's.
target_compile_definitions(hookcast_debian_curl INTERFACE CURL_STATICLIB HOOKCAST_CURL_USES_ARES)
target_link_libraries(hookcast_debian_curl INTERFACE ${_prefix}/lib/libcurl.a ${_archives}
                                                     -pthread ${CMAKE_DL_LIBS})
add_library(PkgConfig::CURL ALIAS hookcast_debian_curl)
# A source that includes libcurl's headers takes them from this target, never by chance
# from the system's libcurl development package, which this build does not link: every
# target's search path ends, before the system's folders, in a folder whose curl/curl.h
# stops the compilation. A target that links this one finds its folder (-I) first.
set(_no_system_curl ${CMAKE_BINARY_DIR}/no-system-curl)
file(WRITE ${_no_system_curl}/curl/curl.h
     "#error \"this target includes libcurl's headers without linking PkgConfig::CURL, the "
     "portable build's libcurl\"\n")
include_directories(SYSTEM ${_no_system_curl})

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
# Each time it is linked, the list of what it embeds is written beside it
# (embedded-versions.txt, cmake/embedded_versions.cmake): the curl source it was built
# from and the versions of the packages installed then, which security updates are checked
# against.
function(hookcast_link_portable target)
  target_link_options(${target} PRIVATE -static-pie -Wl,--wrap=dlopen -Wl,--wrap=dlerror)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/no_shared_modules.cc)
  add_custom_command(
    TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DSETTINGS=${CMAKE_BINARY_DIR}/debian_curl_settings.cmake
            -DOUT=${CMAKE_BINARY_DIR}/embedded-versions.txt
            -P ${PROJECT_SOURCE_DIR}/cmake/embedded_versions.cmake
    COMMENT "What ${target} embeds" VERBATIM)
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
  set(sources hookcast-${version}-sources)
  if(NOT arch STREQUAL "x86_64")
    set(sources hookcast-${version}-${arch}-sources)
  endif()
  hookcast_portable_sources(${target} ${artifact} ${sources})
endfunction()

# hookcast_portable_sources(TARGET ARTIFACT NAME): the target portable_sources, which writes
# NAME.tar and its .sha256 beside the release artifact ARTIFACT of the executable TARGET:
# the Debian source packages of everything linked in, at the versions linked
# (cmake/portable_sources.cmake). Not part of the default build: the first time it fetches
# the sources of glibc, GCC, OpenSSL and the rest, about 150 MB.
function(hookcast_portable_sources target artifact name)
  hookcast_linked_in(entries)
  set(settings ${CMAKE_BINARY_DIR}/portable_sources_settings.cmake)
  file(WRITE ${settings}
       "include([==[${CMAKE_BINARY_DIR}/debian_curl_settings.cmake]==])\n"
       "set(OUTPUT [==[${CMAKE_BINARY_DIR}/${name}.tar]==])\n" "set(NAME [==[${name}]==])\n"
       "set(EXECUTABLE [==[${artifact}]==])\n" "set(ENTRIES [==[${entries}]==])\n"
       "set(EPOCH [==[${HOOKCAST_SOURCE_DATE_EPOCH}]==])\n")
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/${name}.tar ${CMAKE_BINARY_DIR}/${name}.tar.sha256
    COMMAND ${CMAKE_COMMAND} -DSETTINGS=${settings} -P ${PROJECT_SOURCE_DIR}/cmake/portable_sources.cmake
    DEPENDS ${target} ${settings} ${PROJECT_SOURCE_DIR}/cmake/portable_sources.cmake
    COMMENT "The sources of what ${artifact} links in: ${name}.tar" USES_TERMINAL)
  add_custom_target(portable_sources DEPENDS ${CMAKE_BINARY_DIR}/${name}.tar)
  file(WRITE ${CMAKE_BINARY_DIR}/sources.txt "${name}.tar\n")
endfunction()

# hookcast_portable_notices(ARTIFACT): beside the release artifact ARTIFACT of this build,
# ARTIFACT-notices.txt, the third-party notices of everything it links in
# (cmake/notices.cmake), and its .sha256. Any portable build's artifact gets it this way.
function(hookcast_portable_notices artifact)
  hookcast_linked_in(entries)
  set(notices ${CMAKE_BINARY_DIR}/notices/${artifact}-notices.txt)
  hookcast_notices_by_build(${notices} "Third-party notices for ${artifact}" ${entries})
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/${artifact}-notices.txt ${CMAKE_BINARY_DIR}/${artifact}-notices.txt.sha256
    COMMAND ${CMAKE_COMMAND} -E copy ${notices} ${artifact}-notices.txt
    COMMAND ${CMAKE_COMMAND} -DFILE=${artifact}-notices.txt -P ${CMAKE_BINARY_DIR}/sha256.cmake
    DEPENDS ${notices} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    COMMENT "Third-party notices of ${artifact}")
  string(MAKE_C_IDENTIFIER "${artifact}_notices" target)
  add_custom_target(${target} ALL DEPENDS ${CMAKE_BINARY_DIR}/${artifact}-notices.txt)
endfunction()
