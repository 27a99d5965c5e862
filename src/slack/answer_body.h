// What an error answer's body may show in a failure text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace slack {

// The body as read (its first bytes, or all of it when `whole`), trimmed, with every
// secret replaced by "[redacted]" (a trailing piece that begins one too, unless the body
// is whole), and then its control characters and malformed bytes escaped, so that the
// server cannot drive a terminal or add a line. Every other character is unchanged.
// Throws std::bad_alloc when memory runs out.
std::string shownBody(std::string_view read, bool whole, const std::vector<std::string>& secrets);

}  // namespace slack
