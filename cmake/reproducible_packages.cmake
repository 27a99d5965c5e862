# Run by cpack after it made the packages (CPACK_POST_BUILD_SCRIPTS of
# cmake/packaging.cmake): each package is made again from its own contents, so that the
# same tree gives the same bytes on any machine. CPack writes folders with the modes of the
# umask, the archive members in the order the file system lists them, and the .deb's ar
# members with the umask's modes too.
#
# The .tar.gz: README.md and LICENSE join the top folder; then every file gets mode 644
# (755 if executable by anyone) and every folder 755, and tar writes them sorted by name,
# owned by 0/0, all with the one time, through gzip -9n, which keeps no name or time.
# The .deb: it gains the files meant for it alone (CPACK_HOOKCAST_DEB_FILES); its tree and
# control files get the same modes and the one time, and dpkg-deb builds it again as Debian builds its own packages (owner root, sorted, the ar members'
# time and modes fixed).
#
# The one time is SOURCE_DATE_EPOCH when cpack runs with it, else the one that configuring
# found (the commit's date), else now.

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
elseif(CPACK_HOOKCAST_SOURCE_DATE_EPOCH)
  set(epoch "${CPACK_HOOKCAST_SOURCE_DATE_EPOCH}")
else()
  string(TIMESTAMP epoch "%s" UTC)
endif()
set(ENV{SOURCE_DATE_EPOCH} "${epoch}")

# run(WHAT COMMAND... [OUTPUT_FILE FILE]): runs COMMAND (with "|" between the commands of a
# pipe), the last one's output into FILE if given; stops cpack with what they printed when
# any of them fails.
function(run what)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" OUTPUT_FILE "")
  set(commands COMMAND)
  foreach(word IN LISTS arg_UNPARSED_ARGUMENTS)
    if(word STREQUAL "|")
      list(APPEND commands COMMAND)
    else()
      list(APPEND commands "${word}")
    endif()
  endforeach()
  if(arg_OUTPUT_FILE)
    list(APPEND commands OUTPUT_FILE ${arg_OUTPUT_FILE})
  else()
    list(APPEND commands OUTPUT_VARIABLE out)
  endif()
  execute_process(${commands} RESULTS_VARIABLE statuses ERROR_VARIABLE out)
  foreach(status IN LISTS statuses)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${what} failed (${statuses}):\n${out}")
    endif()
  endforeach()
endfunction()

# fixed_modes(DIR): the modes and the time of everything under DIR, DIR included.
function(fixed_modes dir)
  run("fixing the modes in ${dir}" chmod -R u=rwX,go=rX ${dir})
  run("fixing the times in ${dir}" find ${dir} -exec touch -h -d @${epoch} {} +)
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(folder ${package} DIRECTORY)
  get_filename_component(name ${package} NAME)
  set(work ${folder}/reproducible)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work})

  if(name MATCHES "^(.+)\\.tar\\.gz$")
    set(top ${CMAKE_MATCH_1})
    run("unpacking ${name}" ${CPACK_HOOKCAST_TAR} -xzf ${package} -C ${work})
    if(NOT IS_DIRECTORY ${work}/${top})
      message(FATAL_ERROR "${name} holds no folder ${top}")
    endif()
    file(COPY ${CPACK_HOOKCAST_TOP_FILES} DESTINATION ${work}/${top})
    fixed_modes(${work}/${top})
    file(REMOVE ${package})
    run("packing ${name}" ${CPACK_HOOKCAST_TAR} --sort=name --owner=0 --group=0 --numeric-owner
        --mtime=@${epoch} --format=gnu -C ${work} -cf - ${top} | ${CPACK_HOOKCAST_GZIP} -9n
        OUTPUT_FILE ${package})
  elseif(name MATCHES "\\.deb$")
    if(NOT CPACK_HOOKCAST_DPKG_DEB)
      message(FATAL_ERROR "making ${name} again needs dpkg-deb (Debian's dpkg)")
    endif()
    run("unpacking ${name}" ${CPACK_HOOKCAST_DPKG_DEB} --raw-extract ${package} ${work}/root)
    # Files of the Debian package alone (lintian's overrides), with their sums.
    foreach(pair IN LISTS CPACK_HOOKCAST_DEB_FILES)
      string(REPLACE "=" ";" pair "${pair}")
      list(GET pair 0 from)
      list(GET pair 1 to)
      get_filename_component(to_folder ${work}/root/${to} DIRECTORY)
      file(MAKE_DIRECTORY ${to_folder})
      file(COPY_FILE ${from} ${work}/root/${to})
      file(MD5 ${work}/root/${to} sum)
      file(APPEND ${work}/root/DEBIAN/md5sums "${sum}  ${to}\n")
    endforeach()
    fixed_modes(${work}/root)
    file(REMOVE ${package})
    run("building ${name}" ${CPACK_HOOKCAST_DPKG_DEB} --root-owner-group -Zgzip -z9 --build
        ${work}/root ${package})
  endif()
  file(REMOVE_RECURSE ${work})
endforeach()
