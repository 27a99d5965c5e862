# Installation: the program, its manual page, its copyright file and changelog, and the
# shell completions, each where its consumer looks for it; `cmake --install <build>
# --prefix <dir>` lays out the same tree that the packages hold (cmake/packaging.cmake).
include(GNUInstallDirs)
# Folders made by installing get these modes whatever the umask, as the files do, so that
# the packages hold the same modes on every machine.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                                GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS hookcast RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripping install (`cmake --install --strip`, and CPack) strips the program as Debian's
# dh_strip does: besides the symbols, the .comment and .note sections.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    set(_program \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/hookcast\")
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                            \"\${_program}\" RESULT_VARIABLE _status)
    if(NOT _status EQUAL 0)
      message(FATAL_ERROR \"stripping \${_program} failed\")
    endif()
  endif()")
# The manual page (compressed), the copyright file and the changelog.
include(${CMAKE_CURRENT_LIST_DIR}/package_files.cmake)

# bash-completion loads completions/<command> on first use; zsh on Debian searches
# vendor-completions, fish vendor_completions.d.
install(FILES ${PROJECT_SOURCE_DIR}/completions/hookcast.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME hookcast)
install(FILES ${PROJECT_SOURCE_DIR}/completions/_hookcast
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${PROJECT_SOURCE_DIR}/completions/hookcast.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

include(${CMAKE_CURRENT_LIST_DIR}/packaging.cmake)
