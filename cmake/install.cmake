# Installation: the program, its manual page and the shell completions, each where its
# consumer looks for it; `cmake --install <build> --prefix <dir>` lays out the same tree
# that the Debian package holds (cmake/packaging.cmake).
include(GNUInstallDirs)

install(TARGETS hookcast RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/hookcast.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# bash-completion loads completions/<command> on first use; zsh on Debian searches
# vendor-completions, fish vendor_completions.d.
install(FILES ${PROJECT_SOURCE_DIR}/completions/hookcast.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME hookcast)
install(FILES ${PROJECT_SOURCE_DIR}/completions/_hookcast
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${PROJECT_SOURCE_DIR}/completions/hookcast.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

include(${CMAKE_CURRENT_LIST_DIR}/packaging.cmake)
