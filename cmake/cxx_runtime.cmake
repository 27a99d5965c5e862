# HOOKCAST_STATIC_CXX_RUNTIME: the hookcast executable links the C++ runtime (libstdc++
# and libgcc) in, so that a start binds only the C libraries and libcurl's. The dynamic
# loader's work on libstdc++, libgcc_s and libm is most of what a start costs beyond
# curl's. The default preset turns it on; the release preset, which makes the Debian
# package, keeps the system's shared runtime, as Debian wants of its packages, so that its
# security updates reach hookcast. Sanitizer builds keep it shared too: AddressSanitizer
# must see the runtime's allocations. The option is declared in CMakeLists.txt, with the
# others.

# hookcast_link_cxx_runtime(TARGET): the link options for TARGET, where they apply. The
# portable build links everything statically, the C++ runtime with it, and needs none of
# them: g++ follows -static-libstdc++ with -Bdynamic, which turns a -static-pie executable
# into one that loads the C library.
function(hookcast_link_cxx_runtime target)
  if(HOOKCAST_STATIC_CXX_RUNTIME AND NOT HOOKCAST_SANITIZE AND NOT HOOKCAST_PORTABLE)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
