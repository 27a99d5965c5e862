# Compiler warnings for every target of the project, in one place.
add_library(hookcast_warnings INTERFACE)
target_compile_options(hookcast_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                                   -Wno-sign-conversion)
# No stack allocation of a size known only at run time: GCC before the fix of
# CVE-2023-4039 (Debian 12's aarch64 cross compiler among them) leaves such allocations
# outside what -fstack-protector guards on AArch64.
target_compile_options(hookcast_warnings INTERFACE -Werror=vla -Werror=alloca)
if(HOOKCAST_WERROR)
  target_compile_options(hookcast_warnings INTERFACE -Werror)
endif()
