/*
 * Decodes UTF-8 by hand, one sequence at a time, to work out the results that the targets expect.
 * SequenceLength does the validating: the functions that walk a string ask it for the length at
 * each position and take 0 as one malformed byte to reject, replace, count or escape. CodePoint
 * checks nothing itself and relies on a nonzero length from it. White space is a list written out
 * here, while hidden characters follow from utf8proc's categories. No state is kept between calls.
 */
#include "oracle.h"

#include <utf8proc.h>

namespace fuzz {

namespace {

bool inRange(unsigned char b, unsigned lo, unsigned hi) {
  return b >= lo && b <= hi;
}

}  // namespace

std::size_t SequenceLength(std::string_view s, std::size_t pos) {
  // Past the end this gives 0, which lies in no continuation range, so a truncated sequence such
  // as E2 82 at the end fails the checks below without a read out of bounds.
  const auto at = [&](std::size_t i) -> unsigned char {
    return pos + i < s.size() ? static_cast<unsigned char>(s[pos + i]) : 0;
  };
  const unsigned char b0 = at(0);
  // A NUL byte in the text also makes b0 zero but is a sequence of length 1; only the position
  // tells it from the end.
  if (pos >= s.size())
    return 0;
  if (b0 <= 0x7F)
    return 1;
  // The allowed range of the second byte depends on the first; the later ones are
  // plain continuation bytes.
  std::size_t length = 0;
  unsigned lo = 0x80;
  unsigned hi = 0xBF;
  if (inRange(b0, 0xC2, 0xDF)) {
    length = 2;
  } else if (b0 == 0xE0) {
    // A second byte below A0 would be an overlong form of something under U+0800.
    length = 3, lo = 0xA0;
  } else if (inRange(b0, 0xE1, 0xEC) || inRange(b0, 0xEE, 0xEF)) {
    length = 3;
  } else if (b0 == 0xED) {
    // ED A0 would begin the surrogates, U+D800 and up.
    length = 3, hi = 0x9F;
  } else if (b0 == 0xF0) {
    length = 4, lo = 0x90;
  } else if (inRange(b0, 0xF1, 0xF3)) {
    length = 4;
  } else if (b0 == 0xF4) {
    // F4 90 would pass U+10FFFF.
    length = 4, hi = 0x8F;
  } else {
    // Stray continuation bytes, C0 and C1 (always overlong), and F5 to FF.
    return 0;
  }
  if (!inRange(at(1), lo, hi))
    return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!inRange(at(i), 0x80, 0xBF))
      return 0;
  }
  return length;
}

char32_t CodePoint(std::string_view s, std::size_t pos, std::size_t length) {
  // Indexed by length; strips the marker bits of the first byte. E2 82 AC: 2, then 0x82, then
  // 0x20AC.
  static constexpr unsigned kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t c = static_cast<unsigned char>(s[pos]) & kLeadMask[length];
  for (std::size_t i = 1; i < length; ++i)
    c = (c << 6) | (static_cast<unsigned char>(s[pos + i]) & 0x3F);
  return c;
}

bool IsWellFormed(std::string_view s) {
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t n = SequenceLength(s, pos);
    if (n == 0)
      return false;
    pos += n;
  }
  return true;
}

bool IsWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view ReferenceTrim(std::string_view s) {
  // Decoded from the front throughout, so that the characters at the back are the ones a
  // reader of the whole string sees.
  std::size_t begin = s.size();
  // begin at s.size() means nothing kept yet, as pos never gets there inside the loop.
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t n = SequenceLength(s, pos);
    const std::size_t step = n == 0 ? 1 : n;
    if (n == 0 || !IsWhiteSpace(CodePoint(s, pos, n))) {
      if (begin == s.size())
        begin = pos;
      // Moves on with each kept character, so inner white space stays: " a b " ends with begin 1
      // and end 4.
      end = pos + step;
    }
    pos += step;
  }
  if (begin == s.size())
    return s.substr(0, 0);
  return s.substr(begin, end - begin);
}

std::string Repair(std::string_view s, std::string_view replacement) {
  std::string out;
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t n = SequenceLength(s, pos);
    if (n == 0) {
      out += replacement;
      // One byte only, so a truncated E2 82 yields two replacements.
      ++pos;
    } else {
      out.append(s, pos, n);
      pos += n;
    }
  }
  return out;
}

std::size_t UTF16Length(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t length = SequenceLength(s, i);
    // Four bytes encode a character beyond the Basic Multilingual Plane: a surrogate pair.
    n += length == 4 ? 2 : 1;
    i += length == 0 ? 1 : length;
  }
  return n;
}

std::string Encode(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string Show(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < s.size() && i < 200; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // A backslash goes out as \x5c, so it can't be mistaken for the start of an escape.
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out += static_cast<char>(b);
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  if (s.size() > 200)
    out += "...";
  return out;
}

bool IsHidden(char32_t c) {
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_CS:
      return true;
    default:
      return false;
  }
}

// Backslashes pass through unchanged, which is why escaping the result again alters nothing.
std::string ReferenceEscapeControls(std::string_view in) {
  static constexpr char kHex[] = "0123456789abcdef";
  static constexpr std::string_view kLetters = "abtnvfr";  // U+0007 to U+000D
  auto hexOf = [](char32_t c, int digits) {
    std::string h;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
      h += kHex[(c >> shift) & 0xF];
    return h;
  };
  std::string out;
  for (std::size_t pos = 0; pos < in.size();) {
    const std::size_t n = SequenceLength(in, pos);
    if (n == 0) {
      out += "\\x" + hexOf(static_cast<unsigned char>(in[pos]), 2);
      pos += 1;
      continue;
    }
    const char32_t c = CodePoint(in, pos, n);
    // Must come before the test for c < 0x20, or a line feed would become \x0a; here it is index
    // 3, 'n'.
    if (c >= 0x07 && c <= 0x0D)
      out += std::string("\\") + kLetters[c - 0x07];
    else if (c < 0x20 || c == 0x7F)
      out += "\\x" + hexOf(c, 2);
    else if (c >= 0x80 && IsHidden(c))
      out += c <= 0xFFFF ? "\\u" + hexOf(c, 4) : "\\U" + hexOf(c, 8);
    else
      out.append(in.substr(pos, n));
    pos += n;
  }
  return out;
}

}  // namespace fuzz
