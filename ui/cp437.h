#pragma once
// The PC character set (code page 437) and its Unicode forms. The screen shows CP437 cells; a UTF-8
// terminal gets the Unicode form of each, any other terminal a plain ASCII stand-in.
#include <cstdint>
#include <string>
#include <string_view>

namespace ui {

// The Unicode form of a CP437 character (0 stands for itself; 1-31 and 127 are the PC glyphs).
char32_t cp437_to_unicode(std::uint8_t c);

// The CP437 character for a Unicode code point, or -1 when the character set has none.
int unicode_to_cp437(char32_t u);

// A printable ASCII stand-in for a CP437 character: box lines as + - |, blocks and shades as #,
// accented letters as their base letter.
char cp437_to_ascii(std::uint8_t c);

// Appends the UTF-8 encoding of a code point.
void append_utf8(std::string& out, char32_t u);

// Reads the UTF-8 character at s[i] into u and moves i past it. False, with i left where it was, for bytes that
// are not UTF-8: a byte no character starts with, a sequence cut short, an overlong form (C0 AF for "/"), a
// surrogate (U+D800 to U+DFFF) or a code point beyond U+10FFFF.
bool next_utf8(std::string_view s, std::size_t& i, char32_t& u);

}  // namespace ui
