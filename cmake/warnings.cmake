# Compiler warnings for every target of the project, in one place.
add_library(hookcast_warnings INTERFACE)
target_compile_options(hookcast_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                                   -Wno-sign-conversion)
if(HOOKCAST_WERROR)
  target_compile_options(hookcast_warnings INTERFACE -Werror)
endif()
