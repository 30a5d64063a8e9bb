// The glyphs of the PC code page 437, for terminals that draw UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mossbell {

// The Unicode code point of the glyph the PC screen shows for `byte`
// (0x01 a smiling face, 0x1B a left arrow, 0xC9 a double-line corner, ...).
char32_t cp437Glyph(unsigned char byte);

// The UTF-8 bytes of a code point below U+10000.
std::string utf8Of(char32_t codePoint);

// Typed UTF-8 text in code page 437: each character becomes the byte whose
// glyph it is (printable ASCII stays as it is). Nothing when the text is not
// UTF-8 or holds a character code page 437 has no glyph for; `unmapped` then
// names the first such character (as the character and U+XXXX), or says the
// text is not UTF-8.
std::optional<std::string> toCodePage437(std::string_view utf8, std::string& unmapped);

// Whether `bytes` holds a UTF-8 sequence of two or more bytes: text typed in
// UTF-8 that a code page 437 screen would show as box and accent glyphs.
bool holdsUtf8Sequence(std::string_view bytes);

}  // namespace mossbell
