// Host names in the ASCII form that name servers, certificates and Host headers use.
#pragma once

#include <string>
#include <string_view>

#include "error/error.h"

namespace http {

// `host` itself when it is all ASCII; otherwise its ASCII form under IDNA 2008 with the
// UTS #46 mapping, non-transitional ("Bücher.example" becomes "xn--bcher-kva.example"),
// whatever the process's locale; or why it has none. Throws std::bad_alloc when memory
// runs out.
error::Expected<std::string> asciiHost(std::string_view host);

}  // namespace http
