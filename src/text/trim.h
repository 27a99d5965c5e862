// Removal of surrounding white space.
#pragma once

#include <string>
#include <string_view>

namespace text {

// `s` without leading and trailing Unicode white space. A malformed byte is not white
// space and stops the trim.
std::string_view Trim(std::string_view s);

// Trims `s` in place, without copying what stays.
void TrimInPlace(std::string& s);

}  // namespace text
