# Installation and packaging.
include(GNUInstallDirs)
install(TARGETS hookcast RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
