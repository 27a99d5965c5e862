// text::Trim: the result is the reference trim of the input, as a view into it, with no
// white space at either end, and trimming it again changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "oracle.h"
#include "text/trim.h"

namespace {

// Whether the first and the last character of s (decoded from the front) are white space.
bool endsInSpace(std::string_view s) {
  bool space = false;
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t n = fuzz::SequenceLength(s, pos);
    space = n != 0 && fuzz::IsWhiteSpace(fuzz::CodePoint(s, pos, n));
    if (pos == 0 && space)
      return true;
    pos += n == 0 ? 1 : n;
  }
  return space;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string_view out = text::Trim(in);

  const auto address = [](std::string_view s) {
    return reinterpret_cast<std::uintptr_t>(s.data());
  };
  FUZZ_CHECK(out.empty() ||
             (address(out) >= address(in) && address(out) + out.size() <= address(in) + in.size()));
  FUZZ_CHECK(!endsInSpace(out));
  const std::string_view again = text::Trim(out);
  FUZZ_CHECK(again.size() == out.size() && (out.empty() || again.data() == out.data()));

  const std::string_view expected = fuzz::ReferenceTrim(in);
  FUZZ_CHECK(out.size() == expected.size() && (out.empty() || out.data() == expected.data()));

  std::string copy(in);
  text::TrimInPlace(copy);
  FUZZ_CHECK(copy == out);
  return 0;
}
