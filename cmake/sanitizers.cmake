# AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer, halting on the first report.
add_library(hookcast_sanitizers INTERFACE)
if(HOOKCAST_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(hookcast_sanitizers INTERFACE ${_san})
  target_link_options(hookcast_sanitizers INTERFACE ${_san})
endif()
