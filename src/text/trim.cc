#include "text/trim.h"

#include "text/unicode.h"

namespace text {

namespace {

constexpr bool isContinuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// Where the white space at the front of s ends.
std::size_t spaceEnd(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    const Rune r = DecodeRune(s, pos);
    if (!r.valid || !IsSpace(r.code))
      break;
    pos += r.size;
  }
  return pos;
}

// Where the white space at the back of s starts, not looking before `floor`. A character
// at the back is found from the start of its last sequence: its lead byte is at most
// three continuation bytes back, and it counts only when its decoding ends exactly at
// the end, as it would have when decoding from the front.
std::size_t spaceStart(std::string_view s, std::size_t floor) {
  std::size_t end = s.size();
  while (end > floor) {
    std::size_t start = end - 1;
    while (start > floor && end - start < 4 && isContinuation(static_cast<unsigned char>(s[start])))
      --start;
    const Rune r = DecodeRune(s.substr(0, end), start);
    if (!r.valid || start + r.size != end || !IsSpace(r.code))
      break;
    end = start;
  }
  return end;
}

}  // namespace

std::string_view Trim(std::string_view s) {
  const std::size_t begin = spaceEnd(s);
  const std::size_t end = spaceStart(s, begin);
  return s.substr(begin, end - begin);
}

void TrimInPlace(std::string& s) {
  const std::string_view kept = Trim(s);
  const std::size_t begin = static_cast<std::size_t>(kept.data() - s.data());
  // Shrinking and erasing from the front move bytes within the buffer and never allocate.
  s.resize(begin + kept.size());
  s.erase(0, begin);
}

}  // namespace text
