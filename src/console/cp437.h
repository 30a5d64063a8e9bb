// The glyphs of the PC code page 437: board bytes drawn on today's
// terminals, and typed text turned into board bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace mossbell {

// How renderCp437 shows bytes; the default draws every byte as its glyph
// in UTF-8.
struct Cp437Rendering {
  // The terminal's character set. In UTF-8 every glyph can be drawn. In
  // code page 437 the bytes from 128 are the terminal's own. In ISO 8859-1
  // the glyphs it holds are drawn. Any other glyph shows as its ASCII
  // character where it has one (byte 0 as a space), else as '?'.
  platform::ScreenCharset charset = platform::ScreenCharset::utf8;
  // Bytes below 32 pass unchanged (a line end in a text that keeps its
  // lines), instead of being drawn.
  bool keepControls = false;
  // Bytes from 128 pass unchanged: the text is UTF-8 already, and only its
  // control bytes (below 32, and 127) are drawn as glyphs.
  bool keepHighBytes = false;
};

// The bytes that show `bytes` on a terminal as the PC screen shows them
// (0x01 a smiling face, 0x1B a left arrow, 0xC9 a double-line corner, ...):
// unless `how` keeps them, no byte reaches the terminal as a control or
// escape byte.
std::string renderCp437(std::string_view bytes, const Cp437Rendering& how = {});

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
