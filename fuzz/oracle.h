// Independent reference implementations that the fuzz targets compare the program
// against. They are written from the definitions (Unicode's table of well-formed UTF-8
// sequences and its White_Space list, the general categories as utf8proc gives them), not
// from the program's own helpers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fuzz {

// The length of the well-formed UTF-8 sequence that starts at s[pos], or 0 when the byte
// there does not start one.
std::size_t SequenceLength(std::string_view s, std::size_t pos);

// The code point of the well-formed sequence of `length` bytes at s[pos].
char32_t CodePoint(std::string_view s, std::size_t pos, std::size_t length);

// Whether the whole of s is well-formed UTF-8.
bool IsWellFormed(std::string_view s);

// White space as Unicode lists it.
bool IsWhiteSpace(char32_t c);

// s without leading and trailing white space; a malformed byte is not white space.
std::string_view ReferenceTrim(std::string_view s);

// s with every byte outside a well-formed sequence replaced by `replacement`.
std::string Repair(std::string_view s, std::string_view replacement);

// The length of s in UTF-16 code units, a byte outside a well-formed sequence counting as
// the one U+FFFD that replaces it.
std::size_t UTF16Length(std::string_view s);

// Whether c (a code point, at most U+10FFFF) is one that a line must not show as it is, by
// its general category in utf8proc's database: a control (Cc), a format character (Cf), the
// line or paragraph separator (Zl, Zp), unassigned or a non-character (Cn), a surrogate (Cs).
bool IsHidden(char32_t c);

// s with its controls, the other characters of IsHidden and its malformed bytes escaped and
// every other character as it is: \a \b \f \n \r \t \v where there is such an escape, \x
// and two hex digits for other ASCII controls and for malformed bytes, \u and four above
// them, \U and eight above U+FFFF.
std::string ReferenceEscapeControls(std::string_view s);

// c encoded as UTF-8.
std::string Encode(char32_t c);

// A short, printable rendering of s for failure messages.
std::string Show(std::string_view s);

}  // namespace fuzz
