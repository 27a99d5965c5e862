# Third-party notices: what the hookcast executable links in of other projects, each with
# the exact version linked, its licences and its copyright lines, followed by the copyright
# file of the Debian package it comes from, in full, and at the end the texts of the common
# licences that those files refer to. Made when configuring, from what dpkg has installed,
# so that it names the very files that are linked, for whichever architecture they are.
#
# hookcast_linked_in(OUT)
#   OUT becomes the list of <component>=<what is linked> of this build (see
#   hookcast_write_notices): everything of the portable build; otherwise the libraries
#   linked statically into an executable that loads the rest shared (utf8proc unless
#   HOOKCAST_SHARED_UTF8PROC, the C++ runtime with HOOKCAST_STATIC_CXX_RUNTIME). Empty
#   when nothing is linked in.
#
# hookcast_write_notices(OUTPUT TITLE ENTRY...)
#   writes the notices file OUTPUT, headed by TITLE. Each ENTRY is <component>=<path>:
#   a static library, whose package dpkg names (dpkg -S), with its version and
#   /usr/share/doc/<package>/copyright; or the folder of an unpacked Debian source package
#   built here, with the version of its debian/changelog and its debian/copyright. A
#   library that dpkg does not know is listed as such, with a warning.

function(hookcast_linked_in out)
  set(entries "")
  if(HOOKCAST_PORTABLE)
    list(APPEND entries "curl=${HOOKCAST_PORTABLE_CURL_DIR}/source"
         "OpenSSL=${HOOKCAST_PORTABLE_ssl}" "nghttp2=${HOOKCAST_PORTABLE_nghttp2}"
         "c-ares=${HOOKCAST_PORTABLE_cares}" "brotli=${HOOKCAST_PORTABLE_brotlidec}"
         "zstd=${HOOKCAST_PORTABLE_zstd}" "zlib=${HOOKCAST_PORTABLE_z}"
         "libidn2=${HOOKCAST_PORTABLE_idn2}" "libunistring=${HOOKCAST_PORTABLE_unistring}")
  endif()
  if(UTF8PROC_LIBRARY MATCHES "\\.a$")
    list(APPEND entries "utf8proc=${UTF8PROC_LIBRARY}")
  endif()
  if(HOOKCAST_PORTABLE)
    list(APPEND entries "glibc=${HOOKCAST_PORTABLE_c}")
  endif()
  if(HOOKCAST_PORTABLE OR (HOOKCAST_STATIC_CXX_RUNTIME AND NOT HOOKCAST_SANITIZE))
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.a
                    OUTPUT_VARIABLE stdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
                    OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND entries "libstdc++=${stdcxx}" "libgcc=${libgcc}")
  endif()
  set(${out} "${entries}" PARENT_SCOPE)
endfunction()

set(_hookcast_notices_dir ${CMAKE_CURRENT_LIST_DIR})

# The licences of the copyright files that are not in Debian's machine-readable format.
set(_hookcast_free_form_licences
    "glibc=LGPL-2.1+, with some parts under other free licences (see its copyright file)"
    "libstdc++=GPL-3+ with the GCC Runtime Library Exception 3.1"
    "libgcc=GPL-3+ with the GCC Runtime Library Exception 3.1"
    "c-ares=MIT, and ISC for its bitncmp.c, inet_net_pton.c and inet_ntop.c")

# CMake's lists split at ";": the texts read here keep theirs under this mark until written.
set(_hookcast_semicolon "<hookcast-semicolon>")

# The licence of the code that is linked, where the copyright file leaves it ambiguous:
# libidn2's names GPL-3+ for its files in general (`Files: *`, its gnulib folders among
# them). The library's own source files, lib/*.c, say in their headers that they are under
# the LGPL 3 or later or the GPL 2 or later, at the user's choice; the gnulib and
# libunistring modules that its static library carries and that the library's functions
# call say LGPL-2.1+ (gnulib's GPL-3+ progname module, for its command-line tool, is never
# linked: tests/package/portable_test.sh checks that).
string(CONCAT _hookcast_linked_licences
       "libidn2=LGPL-3+ or GPL-2+ (the headers of its library's sources, lib/*.c), and "
       "LGPL-2.1+ for the gnulib and libunistring modules linked with them")

# _hookcast_copyright_lines(TEXT OUT): the copyright lines of a copyright file, each once:
# the Copyright fields and their continuation lines of the machine-readable format; in a
# free-form one, the lines that start with a copyright notice, and the statements of a
# "Copyright:" heading, each starting with a "©" and going on over the indented lines after
# it (joined into one).
function(_hookcast_copyright_lines text out)
  set(statements "")
  if(text MATCHES "^Format:")
    string(REGEX MATCHALL "\nCopyright:[^\n]*(\n[ \t]+[^\n]*)*" fields "\n${text}")
    string(REGEX REPLACE "\nCopyright:" "\n" fields "${fields}")
  else()
    string(REGEX MATCHALL "\n[ \t]*(Copyright|COPYRIGHT) *(\\([Cc]\\)|©|[0-9])[^\n]*" fields
                          "\n${text}")
    string(REGEX MATCHALL "\nCopyright:[ \t]*(\n[ \t]+[^\n]*)+" headed "\n${text}")
    foreach(field IN LISTS headed)
      string(REGEX REPLACE "^\nCopyright:[ \t]*\n" "" field "${field}")
      string(REPLACE "\n" ";" field_lines "${field}")
      set(statement "")
      foreach(line IN LISTS field_lines)
        string(STRIP "${line}" line)
        if(line MATCHES "^©" AND statement)
          list(APPEND statements "${statement}")
          set(statement "${line}")
        elseif(statement)
          string(APPEND statement " ${line}")
        else()
          set(statement "${line}")
        endif()
      endforeach()
      if(statement)
        list(APPEND statements "${statement}")
      endif()
    endforeach()
  endif()
  set(lines "")
  foreach(field IN LISTS fields)
    string(REPLACE "\n" ";" field_lines "${field}")
    foreach(line IN LISTS field_lines)
      string(STRIP "${line}" line)
      if(line AND NOT line STREQUAL ".")
        list(APPEND lines "${line}")
      endif()
    endforeach()
  endforeach()
  list(APPEND lines ${statements})
  list(REMOVE_DUPLICATES lines)
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(hookcast_write_notices output title)
  set(body "")
  set(shown_files "")      # copyright files already written out in full
  set(shown_components "") # their components, in the same order
  set(common "")           # the common licences referred to
  foreach(entry IN LISTS ARGN)
    string(FIND "${entry}" "=" at)
    string(SUBSTRING "${entry}" 0 ${at} component)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${entry}" ${at} -1 path)

    set(copyright "")
    if(IS_DIRECTORY "${path}")
      file(STRINGS "${path}/debian/changelog" first LIMIT_COUNT 1)
      string(REGEX REPLACE "^([^ ]+) \\(([^)]+)\\).*$" "\\2" version "${first}")
      string(REGEX REPLACE "^([^ ]+) .*$" "\\1" source "${first}")
      set(origin "${version} of Debian's source package ${source}, built with hookcast")
      set(copyright "${path}/debian/copyright")
      set(shown_as "debian/copyright of the source package") # not a path of the build machine
    else()
      set(package "")
      find_program(HOOKCAST_DPKG_QUERY dpkg-query)
      if(HOOKCAST_DPKG_QUERY)
        file(REAL_PATH "${path}" real)
        foreach(candidate IN ITEMS "${path}" "${real}")
          execute_process(COMMAND ${HOOKCAST_DPKG_QUERY} -S "${candidate}"
                          OUTPUT_VARIABLE owners RESULT_VARIABLE status ERROR_QUIET)
          # "<package>[:<architecture>][, <package>...]: <path>", one line per path; the
          # diversions dpkg also names are lines of another form.
          string(REPLACE "\n" ";" owners "${owners}")
          foreach(line IN LISTS owners)
            if(status EQUAL 0 AND line MATCHES "^([^ ,:]+(:[a-z0-9-]+)?)(, [^:]+(:[a-z0-9-]+)?)*: (.+)$"
               AND CMAKE_MATCH_5 STREQUAL candidate)
              set(package ${CMAKE_MATCH_1})
              break()
            endif()
          endforeach()
          if(package)
            break()
          endif()
        endforeach()
      endif()
      if(NOT package)
        message(WARNING "third-party notices: no Debian package holds ${path}; ${component} is "
                        "listed without its version and copyright")
        set(origin "${path}, which no Debian package holds")
      else()
        execute_process(COMMAND ${HOOKCAST_DPKG_QUERY} -W
                                "-f=\${Version}|\${source:Package}|\${source:Version}" ${package}
                        OUTPUT_VARIABLE fields OUTPUT_STRIP_TRAILING_WHITESPACE)
        string(REPLACE "|" ";" fields "${fields}")
        list(GET fields 0 version)
        list(GET fields 1 source)
        list(GET fields 2 source_version)
        set(origin "${version} of Debian's package ${package} (source package ${source} "
                   "${source_version}), its ${path}")
        string(REPLACE ";" "" origin "${origin}")
        string(REGEX REPLACE ":[a-z0-9-]+$" "" doc_package "${package}")
        set(copyright "/usr/share/doc/${doc_package}/copyright")
        set(shown_as "${copyright}")
      endif()
    endif()

    set(text "")
    if(copyright AND EXISTS "${copyright}")
      if(NOT CMAKE_SCRIPT_MODE_FILE)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${copyright}")
      endif()
      file(READ "${copyright}" text)
      string(REPLACE ";" "${_hookcast_semicolon}" text "${text}")
    elseif(copyright)
      message(WARNING "third-party notices: ${copyright} is missing (a system installed "
                      "without /usr/share/doc?); ${component} is listed without it")
    endif()

    # The licences: the License fields of the machine-readable format, each once.
    set(licences "")
    if(text MATCHES "^Format:")
      string(REGEX MATCHALL "\nLicense:[ \t]*[^ \t\n][^\n]*" fields "\n${text}")
      foreach(field IN LISTS fields)
        string(REGEX REPLACE "^\nLicense:[ \t]*" "" field "${field}")
        string(STRIP "${field}" field)
        list(APPEND licences "${field}")
      endforeach()
      list(REMOVE_DUPLICATES licences)
      list(JOIN licences "; " licences)
    else()
      foreach(known IN LISTS _hookcast_free_form_licences)
        string(FIND "${known}" "=" at)
        string(SUBSTRING "${known}" 0 ${at} name)
        if(name STREQUAL component)
          math(EXPR at "${at} + 1")
          string(SUBSTRING "${known}" ${at} -1 licences)
        endif()
      endforeach()
    endif()
    if(NOT licences)
      set(licences "see its copyright file")
    endif()

    _hookcast_copyright_lines("${text}" lines)
    string(APPEND body "================================================================"
                       "==============\n${component}\n"
                       "  Version linked: ${origin}\n  Licences: ${licences}\n")
    foreach(known IN LISTS _hookcast_linked_licences)
      if(known MATCHES "^([^=]+)=(.*)$" AND CMAKE_MATCH_1 STREQUAL component)
        string(APPEND body "  Licence of the code linked: ${CMAKE_MATCH_2}\n")
      endif()
    endforeach()
    string(APPEND body "  Copyright:\n")
    foreach(line IN LISTS lines)
      string(APPEND body "    ${line}\n")
    endforeach()
    if(text)
      # Packages of one source often share one file through a link.
      file(REAL_PATH "${copyright}" real)
      list(FIND shown_files "${real}" seen)
      if(seen EQUAL -1)
        string(APPEND body "  Debian's copyright file for it (${shown_as}):\n\n${text}\n")
        list(APPEND shown_files "${real}")
        list(APPEND shown_components "${component}")
        string(REGEX MATCHALL "/usr/share/common-licenses/[A-Za-z0-9+-]+(\\.[0-9]+)?" refs
                              "${text}")
        list(APPEND common ${refs})
      else()
        list(GET shown_components ${seen} first)
        string(APPEND body "  Its copyright file is the one shown for ${first} above.\n\n")
      endif()
    else()
      string(APPEND body "\n")
    endif()
  endforeach()

  # Each licence text once: GPL is a link to GPL-3, and so on.
  list(REMOVE_DUPLICATES common)
  list(SORT common)
  set(licence_names "")
  set(licence_files "")
  foreach(licence IN LISTS common)
    if(NOT EXISTS "${licence}" OR IS_DIRECTORY "${licence}")
      continue()
    endif()
    file(REAL_PATH "${licence}" real)
    list(FIND licence_files "${real}" seen)
    if(seen EQUAL -1)
      list(APPEND licence_files "${real}")
      list(APPEND licence_names "${licence}")
    else()
      list(GET licence_names ${seen} names)
      list(REMOVE_AT licence_names ${seen})
      list(INSERT licence_names ${seen} "${names}, ${licence}")
    endif()
  endforeach()
  foreach(names real IN ZIP_LISTS licence_names licence_files)
    file(READ "${real}" licence_text)
    string(REPLACE ";" "${_hookcast_semicolon}" licence_text "${licence_text}")
    string(APPEND body "================================================================"
                       "==============\n${names}\n\n${licence_text}\n")
  endforeach()

  string(CONCAT text "${title}\n\nThese are the components of other projects linked into "
         "hookcast, each with the version linked, its licences and copyright lines and the "
         "copyright file of the Debian package it comes from; the texts of the common "
         "licences that those files refer to follow at the end.\n\n${body}")
  string(REPLACE "${_hookcast_semicolon}" ";" text "${text}")
  # Written only when it changed, so that configuring again rebuilds nothing that uses it.
  file(WRITE "${output}.new" "${text}")
  file(COPY_FILE "${output}.new" "${output}" ONLY_IF_DIFFERENT)
  file(REMOVE "${output}.new")
endfunction()

# hookcast_notices_by_build(OUTPUT TITLE ENTRY...): the same file, written by the build
# (cmake/write_notices.cmake) once the targets in HOOKCAST_NOTICES_AFTER are built: for
# entries that the build makes, such as the portable build's curl source.
function(hookcast_notices_by_build output title)
  set(settings ${output}.cmake)
  string(REPLACE ";" "${_hookcast_semicolon}" entries "${ARGN}")
  file(WRITE ${settings} "set(OUTPUT [==[${output}]==])\n" "set(TITLE [==[${title}]==])\n"
                         "set(ENTRIES [==[${entries}]==])\n")
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DSETTINGS=${settings} -P ${_hookcast_notices_dir}/write_notices.cmake
    DEPENDS ${HOOKCAST_NOTICES_AFTER} ${settings} ${_hookcast_notices_dir}/notices.cmake
    COMMENT "${title}")
endfunction()
