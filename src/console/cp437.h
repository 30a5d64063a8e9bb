// The glyphs of the PC code page 437, for terminals that draw UTF-8.
#pragma once

#include <string>

namespace mossbell {

// The Unicode code point of the glyph the PC screen shows for `byte`
// (0x01 a smiling face, 0x1B a left arrow, 0xC9 a double-line corner, ...).
char32_t cp437Glyph(unsigned char byte);

// The UTF-8 bytes of a code point below U+10000.
std::string utf8Of(char32_t codePoint);

}  // namespace mossbell
