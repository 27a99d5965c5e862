// Linked into the portable executable, whose link turns every call of dlopen into a call of
// __wrap_dlopen (-Wl,--wrap=dlopen): the libraries linked into it never load a shared
// module. A statically linked program that loaded one, such as an OpenSSL engine or
// provider module named in the host's openssl.cnf, would bring the host's libcrypto and a
// second C library into the process, and crash. OpenSSL takes the refusal as a module that
// is not there.

extern "C" {

void* __wrap_dlopen(const char*, int) {
  return nullptr;
}

// Asked only after a refused dlopen.
char* __wrap_dlerror() {
  static char reason[] = "this executable loads no shared module";
  return reason;
}
}
