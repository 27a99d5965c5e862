# Writes the sources tar of the portable release (cmake -P, run by the build's
# portable_sources target; settings in SETTINGS, written by hookcast_portable_sources in
# cmake/portable.cmake): OUTPUT, one folder NAME holding the Debian source package (.dsc,
# original tarballs and their signatures, Debian's changes) of every component linked into
# the executable, at the very version linked, and SOURCES.txt, which says which is which.
# The components are ENTRIES, as the notices take them (cmake/notices.cmake): a static
# library, whose Debian package dpkg names and whose source package and version dpkg
# records, or the unpacked curl source, whose .dsc the curl step fetched into DIR.
#
# The files are fetched with `apt-get source --download-only <source>=<version>` through the
# build's own source list (APT_OPTIONS, the one the curl source came through) into
# DIR/sources, which keeps them for the next build. Debian's archive keeps only the current
# versions: a version that it no longer has cannot be fetched, and the step says so (the
# packages upgraded and the executable built again link versions that it has).
cmake_minimum_required(VERSION 3.22)
include(${SETTINGS})
set(_cache ${DIR}/sources)
file(MAKE_DIRECTORY ${_cache})
file(LOCK ${_cache}/.lock GUARD PROCESS TIMEOUT 1800 RESULT_VARIABLE _lock)
if(NOT _lock EQUAL 0)
  message(FATAL_ERROR "portable sources: could not lock ${_cache}: ${_lock}")
endif()

# _hookcast_dsc_files(DSC OUT): the files that DSC lists (its Checksums-Sha256 field), each
# as <name>=<sha256>.
function(_hookcast_dsc_files dsc out)
  file(READ ${dsc} text)
  string(REGEX MATCH "\nChecksums-Sha256:[ \t]*(\n [^\n]+)+" field "\n${text}")
  string(REGEX MATCHALL "\n [0-9a-f]+ [0-9]+ [^\n]+" lines "${field}")
  set(files "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^\n ([0-9a-f]+) [0-9]+ ([^\n]+)$" "\\2=\\1" file "${line}")
    list(APPEND files "${file}")
  endforeach()
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

# _hookcast_complete(DSC OUT): whether DSC and every file it lists are in its folder, with
# the checksums it gives.
function(_hookcast_complete dsc out)
  set(${out} OFF PARENT_SCOPE)
  if(NOT EXISTS ${dsc})
    return()
  endif()
  get_filename_component(folder ${dsc} DIRECTORY)
  _hookcast_dsc_files(${dsc} files)
  if(NOT files)
    return()
  endif()
  foreach(entry IN LISTS files)
    string(REGEX REPLACE "=.*$" "" name "${entry}")
    string(REGEX REPLACE "^.*=" "" sum "${entry}")
    if(NOT EXISTS ${folder}/${name})
      return()
    endif()
    file(SHA256 ${folder}/${name} actual)
    if(NOT actual STREQUAL sum)
      return()
    endif()
  endforeach()
  set(${out} ON PARENT_SCOPE)
endfunction()

# Each component's source package and version.
set(_sources "")    # <source>=<version>, each once
set(_listing "")    # the lines of SOURCES.txt
foreach(_entry IN LISTS ENTRIES)
  string(REGEX REPLACE "=.*$" "" _component "${_entry}")
  string(REGEX REPLACE "^[^=]*=" "" _path "${_entry}")
  if(IS_DIRECTORY ${_path})
    file(STRINGS ${_path}/debian/changelog _first LIMIT_COUNT 1)
    string(REGEX REPLACE "^([^ ]+) \\(([^)]+)\\).*$" "\\1=\\2" _source "${_first}")
    set(_from "Debian's source package, built with hookcast")
  else()
    file(REAL_PATH ${_path} _real)
    set(_package "")
    foreach(_candidate IN ITEMS ${_path} ${_real})
      execute_process(COMMAND dpkg-query -S ${_candidate} OUTPUT_VARIABLE _owners
                      RESULT_VARIABLE _status ERROR_QUIET)
      string(REPLACE "\n" ";" _owners "${_owners}")
      foreach(_line IN LISTS _owners)
        if(_status EQUAL 0 AND _line MATCHES "^([^ ,:]+(:[a-z0-9-]+)?)(, [^:]+)*: (.+)$"
           AND CMAKE_MATCH_4 STREQUAL _candidate)
          set(_package ${CMAKE_MATCH_1})
          break()
        endif()
      endforeach()
      if(_package)
        break()
      endif()
    endforeach()
    if(NOT _package)
      message(FATAL_ERROR "portable sources: no Debian package holds ${_path} (${_component}), "
                          "so its source is not known")
    endif()
    execute_process(COMMAND dpkg-query -W "-f=\${source:Package}=\${source:Version}" ${_package}
                    OUTPUT_VARIABLE _source RESULT_VARIABLE _status
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT _status EQUAL 0 OR NOT _source MATCHES "^[a-z0-9][a-z0-9.+-]*=[^=]+$")
      message(FATAL_ERROR "portable sources: dpkg-query knows no source of ${_package}")
    endif()
    set(_from "from Debian's package ${_package}, its ${_path}")
  endif()
  list(APPEND _sources ${_source})
  string(REPLACE "=" " " _shown "${_source}")
  list(APPEND _listing "${_component}: ${_shown} (${_from})")
endforeach()
list(REMOVE_DUPLICATES _sources)

# Each source package in the cache, fetched once.
set(_updated OFF)
set(_files "")
foreach(_source IN LISTS _sources)
  string(REGEX REPLACE "=.*$" "" _name "${_source}")
  string(REGEX REPLACE "^[^=]*=" "" _version "${_source}")
  string(REGEX REPLACE "^[0-9]+:" "" _file_version "${_version}") # no epoch in file names
  set(_dsc ${_cache}/${_name}_${_file_version}.dsc)
  _hookcast_complete(${_dsc} _have)
  if(NOT _have AND EXISTS ${DIR}/${_name}_${_file_version}.dsc)
    # The curl step's own download.
    _hookcast_dsc_files(${DIR}/${_name}_${_file_version}.dsc _listed)
    file(COPY ${DIR}/${_name}_${_file_version}.dsc DESTINATION ${_cache})
    foreach(_listed_file IN LISTS _listed)
      string(REGEX REPLACE "=.*$" "" _listed_file "${_listed_file}")
      if(EXISTS ${DIR}/${_listed_file})
        file(COPY ${DIR}/${_listed_file} DESTINATION ${_cache})
      endif()
    endforeach()
    _hookcast_complete(${_dsc} _have)
  endif()
  if(NOT _have)
    if(NOT EXISTS ${APT_DIR}/sources.list)
      message(FATAL_ERROR "portable sources: no source list in ${APT_DIR}: remove ${DIR} and "
                          "build again, which fetches the curl source and makes the list")
    endif()
    message(STATUS "portable sources: fetching ${_name} ${_version}")
    foreach(_try 1 2)
      execute_process(COMMAND apt-get ${APT_OPTIONS} source --download-only
                              ${_name}=${_version}
                      WORKING_DIRECTORY ${_cache} OUTPUT_VARIABLE _out ERROR_VARIABLE _out
                      RESULT_VARIABLE _status)
      file(APPEND ${_cache}/fetch.log "${_out}")
      _hookcast_complete(${_dsc} _have)
      if(_have OR _updated)
        break()
      endif()
      # The lists may be older than the packages installed since: once, newer ones.
      execute_process(COMMAND apt-get ${APT_OPTIONS} update OUTPUT_VARIABLE _out
                      ERROR_VARIABLE _out)
      file(APPEND ${_cache}/fetch.log "${_out}")
      set(_updated ON)
    endforeach()
    if(NOT _have)
      message(FATAL_ERROR "portable sources: the source package ${_name} ${_version}, which "
                          "the executable links, could not be fetched through ${APT_DIR}: the "
                          "archive no longer has that version? Upgrade the packages and build "
                          "again. apt-get said:\n${_out}")
    endif()
  endif()
  _hookcast_dsc_files(${_dsc} _listed)
  list(APPEND _files ${_name}_${_file_version}.dsc)
  foreach(_listed_file IN LISTS _listed)
    string(REGEX REPLACE "=.*$" "" _listed_file "${_listed_file}")
    list(APPEND _files ${_listed_file})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES _files)
list(SORT _files)

# The tar: one folder, the files in the order of their names, owned by root, all of one
# time (the build's SOURCE_DATE_EPOCH), so that the same sources give the same bytes.
get_filename_component(_out_dir ${OUTPUT} DIRECTORY)
set(_stage ${_out_dir}/sources-stage)
file(REMOVE_RECURSE ${_stage})
file(MAKE_DIRECTORY ${_stage}/${NAME})
foreach(_file IN LISTS _files)
  file(CREATE_LINK ${_cache}/${_file} ${_stage}/${NAME}/${_file} COPY_ON_ERROR)
endforeach()
list(JOIN _listing "\n" _listing)
list(JOIN _files "\n  " _shown_files)
file(WRITE ${_stage}/${NAME}/SOURCES.txt
     "The Debian source packages of what ${EXECUTABLE} links in, at the versions it links.\n"
     "Unpack one with `dpkg-source -x <name>.dsc`, which checks its files and applies "
     "Debian's changes.\n\n${_listing}\n\nFiles:\n  ${_shown_files}\n")
set(_epoch "${EPOCH}")
if(NOT _epoch)
  set(_epoch 0)
endif()
execute_process(COMMAND tar --sort=name --owner=0 --group=0 --numeric-owner --mode=u+rw,go+r,go-w
                        --mtime=@${_epoch} --format=gnu -C ${_stage} -cf ${OUTPUT}.part ${NAME}
                RESULT_VARIABLE _status)
file(REMOVE_RECURSE ${_stage})
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "portable sources: tar failed (${_status})")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
execute_process(COMMAND ${CMAKE_COMMAND} -E sha256sum ${NAME}.tar WORKING_DIRECTORY ${_out_dir}
                OUTPUT_FILE ${OUTPUT}.sha256 RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "portable sources: sha256sum of ${OUTPUT} failed")
endif()
file(LOCK ${_cache}/.lock RELEASE)
