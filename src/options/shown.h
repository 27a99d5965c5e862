// What a parse diagnostic shows of a word from the command line.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace options {

// `value` as a diagnostic shows it, so that no webhook URL's path, query or credentials
// reach a line: of each http or https URL in it (the scheme in any case, the URL running
// to an ASCII space or the end) and of each occurrence of one of `secrets` (compared
// without regard to ASCII case), only the scheme, host and port, the user information
// dropped. Everything else stays as it is.
std::string shownValue(std::string_view value, std::span<const std::string_view> secrets);

}  // namespace options
